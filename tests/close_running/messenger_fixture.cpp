#include "tests/close_running/messenger_fixture.h"

#include "platform/process/process.h"
#include "platform/system/fault_injection.h"

namespace zintra_test {

void messenger_fixture::watch_enumeration() { platform::fault::arm("K32EnumProcesses", "", 1); }

bool messenger_fixture::enumerated() {
  DWORD ids[16];
  DWORD bytes = 0;
  // Still armed (this call fails and uses it up) when nobody enumerated.
  return K32EnumProcesses(ids, sizeof ids, &bytes) == TRUE;
}

}  // namespace zintra_test
