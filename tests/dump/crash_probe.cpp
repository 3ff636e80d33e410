// A small program with the installer's crash handler set up as at start-up:
// it crashes as ZINTRA_CRASH_TEST says (with -crash_test). Started again with
// -send_dump, it leaves the file "send_dump_ran" in the profile root. With
// -start_send_dump it starts that run the way the upload code does.

#include <cstdio>
#include <cstring>

#include "core/dump/crash_handler.h"
#include "core/dump/crash_setup.h"
#include "installer/utils/crash_upload.h"
#include "platform/profile.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "-send_dump") == 0) {
    if (FILE* marker = std::fopen(platform::profile_path("send_dump_ran").c_str(), "w")) std::fclose(marker);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "-start_send_dump") == 0)
    return installer::utils::start_send_dump_process() ? 0 : 2;
  core::dump::crash_handler handler(core::dump::crash_product_id, std::strlen(core::dump::crash_product_id),
                                    core::dump::crash_dump_folder());
  core::dump::install_crash_handler();
  core::dump::crash_if_asked();
  return 0;
}
