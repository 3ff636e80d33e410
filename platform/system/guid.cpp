/*
 * Draws sixteen random bytes from the kernel, stamps the version and variant bits over them and
 * splits them into the GUID's fields.
 */
#include "platform/system/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/system/fault_injection.h"

namespace {

bool random_bytes(unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::getrandom(out + done, size - done, 0);
    if (got < 0) {
      // A signal can interrupt getrandom before it delivers anything; the call is then repeated,
      // not reported as a failure.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  if (platform::fault::hit("CoCreateGuid")) return E_FAIL;
  unsigned char bytes[16];
  if (!random_bytes(bytes, sizeof bytes)) return E_FAIL;
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // The bytes are read high byte first, so bytes[6] = 0x4A and bytes[7] = 0xBC give Data3 =
  // 0x4ABC.
  guid->Data1 = (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
  guid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  guid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return S_OK;
}
