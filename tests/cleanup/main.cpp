// The cleanup tests' main. The hand-over steps start a temporary copy of the
// running executable, which is this test program: such a copy records its
// arguments under the name "temp_copy" and ends instead of running the tests.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstring>

#include "tests/cleanup/record_probe.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "-uninstalltmp") == 0 || std::strcmp(argv[1], "-delete_updates") == 0)) {
    cleanup_test::write_record("temp_copy", argc, argv);
    return 0;
  }
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
