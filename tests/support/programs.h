#pragma once
// The build's programs that tests start, in <build folder>/bin (build_dir),
// where the build puts every executable.

#include <QString>

#include "tests/support/profile_fixture.h"

namespace zintra_test {

inline QString program_path(const QString& name) { return QString::fromStdString(build_dir()) + "/bin/" + name; }
inline QString installer_exe() { return program_path("zintrasetup.exe"); }
inline QString messenger_exe() { return program_path("zintra.exe"); }

}  // namespace zintra_test
