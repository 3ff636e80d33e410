#pragma once
// Where the tests find the stand-in messenger: the build folder's bin folder
// (ZINTRA_BUILD_DIR), else beside the test executable, where the build puts
// every program.

#include <QCoreApplication>
#include <QString>

namespace zintra_test {

inline QString messenger_exe() {
  const QString bin = qEnvironmentVariableIsEmpty("ZINTRA_BUILD_DIR")
                          ? QCoreApplication::applicationDirPath()
                          : qEnvironmentVariable("ZINTRA_BUILD_DIR") + "/bin";
  return bin + "/zintra.exe";
}

}  // namespace zintra_test
