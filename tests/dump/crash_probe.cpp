// A small program with the installer's crash handler set up as at start-up:
// it crashes as ZINTRA_CRASH_TEST says (with -crash_test). Started again with
// -send_dump, it leaves the file "send_dump_ran" in the profile root. With
// -start_send_dump it starts that run the way the upload code does. The
// -send_dump run writes the targets of its open descriptors into that file;
// before crashing, the probe holds "held.txt" of the profile root open.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/dump/crash_handler.h"
#include "core/dump/crash_setup.h"
#include "core/dump/crash_test.h"
#include "installer/utils/crash_upload.h"
#include "platform/system/profile.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "-send_dump") == 0) {
    std::vector<std::string> targets;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
      targets.push_back(std::filesystem::read_symlink(entry.path(), ec).string());
    std::ofstream marker(platform::profile_path("send_dump_ran"));
    for (const auto& t : targets) marker << t << "\n";
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "-start_send_dump") == 0)
    return installer::utils::start_send_dump_process() ? 0 : 2;
  core::dump::crash_handler handler(core::dump::crash_product_id, std::strlen(core::dump::crash_product_id),
                                    core::dump::crash_dump_folder());
  core::dump::install_crash_handler();
  const std::string held = platform::profile_path("held.txt");
  std::ofstream(held) << "held";
  const int descriptor = ::open(held.c_str(), O_RDONLY);  // inheritable, as a handle would be
  (void)descriptor;
  core::dump::crash_if_asked();
  return 0;
}
