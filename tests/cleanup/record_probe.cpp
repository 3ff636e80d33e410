/*
 * Hands a started process's arguments and working folder to the waiting test through a file in the
 * profile. The writer puts down the pid, the folder, the argument count and the arguments, and the
 * reader polls for the file and parses it in that order.
 */
#include "tests/cleanup/record_probe.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/system/profile.h"

namespace cleanup_test {

void write_record(const std::string& name, int argc, char** argv) {
  char folder[4096] = {};
  // On failure the folder becomes an empty line, so the lines after it keep their places.
  if (!::getcwd(folder, sizeof folder)) folder[0] = 0;
  std::string path = platform::profile_path(name + ".record");
  std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << ::getpid() << "\n" << folder << "\n" << argc - 1 << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  }
  // The final name appears only after the stream is closed, so a polling reader never meets a
  // half-written record.
  std::rename(temp.c_str(), path.c_str());
}

bool wait_for_record(const std::string& name, record& out) {
  std::string path = platform::profile_path(name + ".record");
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(path);
    if (in) {
      std::string line;
      int count = 0;
      std::getline(in, line);
      out.pid = std::stoi(line);
      std::getline(in, out.folder);
      std::getline(in, line);
      count = std::stoi(line);
      out.arguments.clear();
      for (int k = 0; k < count && std::getline(in, line); ++k) out.arguments.push_back(line);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace cleanup_test
