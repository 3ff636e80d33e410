/*
 * Runs a Python HTTPS server as a child process for as long as an https_server object lives. The
 * constructor starts it and waits for the port file, whose appearance tells that the server is up
 * and on which port; the destructor kills the child and removes the file. The free functions serve
 * the same tests: one finds a port that refuses connections, the other reads back what a server
 * recorded.
 */
#include "tests/tls/https_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tls_test {

https_server::https_server(const std::string& cert, const std::string& key, const std::vector<std::string>& extra) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zintra-https-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) ::close(fd);
  port_file_ = pattern;
  // mkstemp was needed only for a unique name. The empty file must go, or the wait below would end
  // at once.
  std::filesystem::remove(port_file_);
  std::vector<std::string> args{"python3", ZINTRA_HTTPS_SERVER, "--cert", cert, "--key", key, "--port-file", port_file_};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // argv points into the strings of `args`, which must not change from here until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(port_file_)) {
    int status;
    // A child that has already exited, for example over a bad argument, ends the wait at once
    // instead of after 20 seconds.
    if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      pid_ = -1;
      throw std::runtime_error("https server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream(port_file_) >> port_;
}

https_server::~https_server() {
  // The check matters: kill with -1 would signal every process this user may signal. waitpid then
  // collects the child so that no zombie stays.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove(port_file_, ec);
}

std::string https_server::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

int closed_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left 0, so bind lets the kernel choose a free one and getsockname tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);  // nothing listens there now
  return ntohs(address.sin_port);
}

std::vector<std::string> recorded_requests(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".request") names.push_back(entry.path().string());
  // Directory order is unspecified, so arrival order rests on the file names sorting that way.
  std::sort(names.begin(), names.end());
  std::vector<std::string> out;
  for (auto& n : names) {
    std::ifstream in(n, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

}  // namespace tls_test
