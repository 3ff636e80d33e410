/*
 * Describes the graphics card through the Direct3D 9 adapter query, with data from /sys/class/drm
 * instead of a driver. Direct3DCreate9 hands out one static object, whose GetAdapterIdentifier
 * reads the vendor and device numbers of the first usable card and builds the texts from link
 * targets. Paths and texts are put together in fixed buffers with append, which cuts off what does
 * not fit.
 */
#include "platform/crash/d3d9.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

// Reads a small /sys file into out (terminated, trailing line feed removed).
bool read_small(const char* path, char* out, int capacity) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, out, static_cast<std::size_t>(capacity - 1));
  ::close(fd);
  if (n <= 0) return false;
  out[n] = '\0';
  for (ssize_t i = n - 1; i >= 0 && (out[i] == '\n' || out[i] == ' '); --i) out[i] = '\0';
  return true;
}

// Accepts digits of either case with or without the prefix: "0x1a2B" gives 0x1A2B. Empty text or
// any other character fails, which is why read_small strips the line feed first.
bool parse_hex(const char* text, DWORD& value) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (!*text) return false;
  value = 0;
  for (; *text; ++text) {
    const char c = *text;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<DWORD>(digit);
  }
  return true;
}

const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// out must already hold a terminated text, since the new one starts at its end.
void append(char* out, std::size_t capacity, const char* text) {
  std::size_t n = std::strlen(out);
  while (*text && n + 1 < capacity) out[n++] = *text++;
  out[n] = '\0';
}

class direct3d final : public IDirect3D9 {
 public:
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
    if (adapter != 0 || !id) return D3DERR_NOTAVAILABLE;
    char card[32];
    // The first card whose two numbers can be read and parsed wins; gaps in the numbering are
    // passed over.
    for (int i = 0; i < 8; ++i) {
      char path[128], vendor[32], device[32];
      std::memcpy(card, "card0", 6);
      card[4] = static_cast<char>('0' + i);
      std::memcpy(path, "/sys/class/drm/", 16);
      append(path, sizeof path, card);
      // The length of the part up to the card name. Cutting the path back to it lets each file
      // name below start from the same folder.
      const std::size_t stem = std::strlen(path);
      append(path, sizeof path, "/device/vendor");
      if (!read_small(path, vendor, sizeof vendor)) continue;
      path[stem] = '\0';
      append(path, sizeof path, "/device/device");
      if (!read_small(path, device, sizeof device)) continue;
      // Also makes the text fields empty strings, which append relies on, and clears what an
      // earlier card left behind.
      std::memset(id, 0, sizeof *id);
      if (!parse_hex(vendor, id->VendorId) || !parse_hex(device, id->DeviceId)) continue;
      char link[256];
      path[stem] = '\0';
      append(path, sizeof path, "/device/driver");
      ssize_t n = ::readlink(path, link, sizeof link - 1);
      // The links are optional: without a driver link, Driver stays empty and Description starts
      // with the card name.
      if (n > 0) {
        link[n] = '\0';
        append(id->Driver, sizeof id->Driver, base_name(link));
        append(id->Description, sizeof id->Description, base_name(link));
        append(id->Description, sizeof id->Description, " ");
      }
      append(id->Description, sizeof id->Description, card);
      path[stem] = '\0';
      append(path, sizeof path, "/device");
      n = ::readlink(path, link, sizeof link - 1);
      if (n > 0) {
        link[n] = '\0';
        append(id->Description, sizeof id->Description, " ");
        // With a driver link ending in "drv" and a device link ending in "0000:00:02.0",
        // Description reads "drv card0 0000:00:02.0".
        append(id->Description, sizeof id->Description, base_name(link));
      }
      append(id->DeviceName, sizeof id->DeviceName, card);
      return S_OK;
    }
    return D3DERR_NOTAVAILABLE;
  }
  // The object is static, so there is no count to keep and nothing to free.
  ULONG Release() override { return 0; }
};

direct3d g_direct3d;

}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdk_version) { return sdk_version == D3D_SDK_VERSION ? &g_direct3d : nullptr; }
