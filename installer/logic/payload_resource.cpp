/*
 * Locates the archive in the running executable's resources through the Windows find, load, lock
 * and size calls, each depending on the ones before. payload is filled only after all have
 * succeeded, so a failure leaves it unchanged.
 */
#include "installer/logic/payload_resource.h"

#include "platform/files/resources.h"
#include "platform/process/module.h"

namespace installer::logic {

installer::error load_payload_resource(payload_bytes& payload) {
  const auto failed = [](const char* text) { return installer::error(error_code::invalid_installer_pack, text); };
  HMODULE module = GetModuleHandleW(nullptr);
  if (!module) return failed("get module instance failed");
  HRSRC resource = FindResourceW(module, L"FILES.7z", L"FILES");
  if (!resource) return failed("FILES.7Z not found");
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) return failed("LoadResource FILES.7Z failed");
  void* data = LockResource(loaded);
  if (!data) return failed("LockResource FILES.7Z failed");
  DWORD size = SizeofResource(module, resource);
  if (size == 0) return failed("SizeofResource FILES.7Z failed");
  // Points into the loaded module, so nothing is copied and the caller must not free it.
  payload.data = data;
  payload.size = size;
  return {};
}

}  // namespace installer::logic
