// Linked into every test executable: Qt's offscreen platform unless the caller
// chose another, so a test that creates a QApplication runs without a display,
// also when CTest lists its tests.
#include <cstdlib>

namespace {
const bool offscreen = [] { return ::setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();
}
