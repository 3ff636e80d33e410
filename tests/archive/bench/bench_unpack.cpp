// Runs install_files on a payload archive given on the command line and
// prints its wall time and the peak resident memory during the step.
//   zintra_bench_unpack <archive.7z> <profile root>

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/logic/file_steps.h"
#include "installer/logic/paths.h"
#include "platform/files/resources.h"

namespace {

long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <archive.7z> <profile root>\n", argv[0]);
    return 2;
  }
  ::setenv("ZINTRA_PROFILE_ROOT", argv[2], 1);

  // The archive stands in the module's table as in the installer; its mapping
  // is dropped before the measurement, which counts the table's copy.
  int fd = ::open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  void* mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return 1;
  platform::set_module_resource(L"FILES", L"FILES.7z", mapped, static_cast<std::size_t>(st.st_size));
  ::munmap(mapped, static_cast<std::size_t>(st.st_size));

  // Reset the peak resident size, so that it covers the step only.
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  const long before_kb = status_kb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  installer::error e = installer::logic::install_files();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak_kb = status_kb("VmHWM:");
  if (!e.is_ok()) {
    std::fprintf(stderr, "install_files failed: %d %s\n", e.code(), e.text().toUtf8().constData());
    return 1;
  }
  std::printf("install_files: %.2f s, peak resident %.1f MB (%.1f MB before the step)\n", seconds, peak_kb / 1024.0,
              before_kb / 1024.0);
  std::printf("bin folder: %s\n", installer::logic::get_bin_folder().toUtf8().constData());
  return 0;
}
