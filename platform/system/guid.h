#pragma once
// GUIDs and their creation (CoCreateGuid): a random version-4 GUID from the
// system's random source.

#include "platform/system/windows_types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};

// S_OK and a new GUID; E_FAIL when no random bytes are available. Fault name "CoCreateGuid".
HRESULT CoCreateGuid(GUID* guid);
