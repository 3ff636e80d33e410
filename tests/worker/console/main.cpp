// The console handlers end a QApplication's event loop and may open the window,
// whose style sheets and icon come from the resource bundle.
#include <QApplication>

#include <gtest/gtest.h>

#include "resources/bundle.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!resources::bundle_present()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
