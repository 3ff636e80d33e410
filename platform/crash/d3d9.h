#pragma once
// Direct3D 9's adapter query, as far as the crash handler uses it: the first
// graphics device that /sys/class/drm names is adapter 0, with its PCI vendor
// and device ids and a description ("<driver> <card> <pci address>"). Without
// one GetAdapterIdentifier fails. The object is static: creating and releasing
// it allocates nothing, so the query works in a crashed process.

#include "platform/system/windows_types.h"

constexpr UINT D3D_SDK_VERSION = 32;
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);

struct D3DADAPTER_IDENTIFIER9 {
  char Driver[512];
  char Description[512];
  char DeviceName[32];
  std::int64_t DriverVersion;
  DWORD VendorId;
  DWORD DeviceId;
  DWORD SubSysId;
  DWORD Revision;
  BYTE DeviceIdentifier[16];
  DWORD WHQLLevel;
};

struct IDirect3D9 {
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IDirect3D9() = default;
};

// Null for an SDK version other than D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdk_version);
