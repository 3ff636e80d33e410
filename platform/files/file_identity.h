#pragma once
// Whether two paths name the same folder entry, as Windows tells by the volume
// and file index of both entries opened as reparse points: the folders on the
// way are resolved, the last component is not followed when it is a link.

#include <string_view>

namespace platform {

// False when either entry is missing. Windows or Linux form.
bool same_entry(std::wstring_view a, std::wstring_view b);

}  // namespace platform
