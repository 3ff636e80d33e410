// The stand-in of an old uninstaller or of the messenger: records how it was
// started (see record_probe.h) under the name "probe", and with "--sleep"
// as its first argument stays until it is ended.

#include <unistd.h>

#include <cstring>

#include "tests/cleanup/record_probe.h"

int main(int argc, char** argv) {
  cleanup_test::write_record("probe", argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--sleep") == 0)
    for (;;) ::pause();
  return 0;
}
