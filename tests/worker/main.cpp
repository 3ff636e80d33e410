// The worker delivers its results through the event loop: the tests run with
// a QCoreApplication.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
  // The uninstall and final-update chains start a temporary copy of the
  // running executable, this test program, to finish their work: such a copy
  // has nothing to do here.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-uninstalltmp") == 0 || std::strcmp(argv[i], "-delete_updates") == 0) return 0;
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
