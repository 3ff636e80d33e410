/*
 * Creates a GUID through COM and formats it field by field on a wide stream.
 */
#include <iomanip>
#include <sstream>

#include "config/system_info.h"

namespace config {

void write_guid(std::wostream& stream, const GUID& guid) {
  const auto flags = stream.flags();
  const auto fill = stream.fill(L'0');
  // Base and fill persist on the stream, but setw covers one output only and is repeated.
  stream << std::hex << std::uppercase << std::setw(8) << guid.Data1 << L'-' << std::setw(4) << guid.Data2 << L'-'
         << std::setw(4) << guid.Data3 << L'-';
  for (int i = 0; i < 8; ++i) {
    // Splits the eight bytes two and six, giving groups of 4 and 12 digits.
    if (i == 2) stream << L'-';
    stream << std::setw(2) << static_cast<unsigned>(guid.Data4[i]);
  }
  stream.flags(flags);
  stream.fill(fill);
  stream << std::nouppercase;
}

std::wstring create_guid_string() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) return {};
  std::wostringstream stream;
  write_guid(stream, guid);
  return stream.str();
}

}  // namespace config
