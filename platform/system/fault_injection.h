#pragma once
// Test-only fault injection for the stand-in. Off unless a test arms it, in
// process through arm() or for a whole executable through the environment
// variable ZINTRA_FAULTS, read once at first use:
//
//   ZINTRA_FAULTS="RegCreateKeyExW=Software\Zintra;CopyFileW#1;GetTempPathW"
//
// Each entry is CALL[=SUBJECT][#COUNT]: the next COUNT calls (every call when
// no count is given) of the stand-in call CALL whose subject (a key path, a
// file path, a resource name; see the call) contains SUBJECT, compared without
// case, fail with that call's failure result.

#include <string>
#include <string_view>

namespace platform::fault {

// Arms a failure; count < 0 means every matching call fails.
void arm(std::string call, std::string subject = {}, int count = -1);
// Disarms everything, the environment's entries included.
void clear();
// Asked by a stand-in call before it acts: true when this call must fail.
bool hit(std::string_view call, std::string_view subject = {});
// The same for a wide subject (paths and key names at the Windows calls).
bool hit(std::string_view call, std::wstring_view subject);

}  // namespace platform::fault
