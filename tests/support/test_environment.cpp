// Linked into every test executable, and inherited by the programs the tests
// start:
// - Qt's offscreen platform unless the caller chose another, so a test that
//   creates a QApplication runs without a display, also when CTest lists its
//   tests;
// - HTTPS to any host but this machine goes to a closed local proxy port, so a
//   statistics event or dump upload of a test run never leaves the machine and
//   never looks up the configured hosts; servers that tests start on the
//   loopback address are reached directly.
#include <cstdlib>

namespace {
const bool environment_set = [] {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("https_proxy", "http://127.0.0.1:9", 0);
  ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 0);
  ::setenv("http_proxy", "http://127.0.0.1:9", 0);
  ::setenv("no_proxy", "127.0.0.1,localhost,::1", 0);
  ::setenv("NO_PROXY", "127.0.0.1,localhost,::1", 0);
  return true;
}();
}
