// How the installer ends when background work outlives its exit path's wait.

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"
#include "tests/support/required.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for the programs a test starts; the old values
// come back when it goes.
class environment_override {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name, value.c_str(), 1);
  }
  ~environment_override() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first, it->second->c_str(), 1);
      else
        ::unsetenv(it->first);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class e2e_exit : public e2e::installer_fixture {
 protected:
  void SetUp() override {
    e2e::installer_fixture::SetUp();
    ZINTRA_REQUIRE(
        !QStandardPaths::findExecutable("openssl").isEmpty() && !QStandardPaths::findExecutable("python3").isEmpty(),
        "needs openssl and python3");
  }

  void TearDown() override {
    if (proxy.state() != QProcess::NotRunning) {
      proxy.kill();
      proxy.waitForFinished(5000);
    }
    e2e::fixture::TearDown();
  }

  // Starts the proxy whose replies never end, trusted for the statistics host;
  // returns its port, 0 when it did not start.
  int start_endless_reply_proxy() {
    const std::string port_file = root() + "/proxy.port";
    proxy.setProcessChannelMode(QProcess::ForwardedChannels);
    proxy.start("python3", {ZINTRA_ENDLESS_REPLY_PROXY, "--work", QString::fromStdString(proxy_work()), "--ca-out",
                            QString::fromStdString(root() + "/certs/ROOT/endless.pem"), "--port-file",
                            QString::fromStdString(port_file), "--host", "stat.zintra.example", "--seconds", "120"});
    if (!e2e::wait_for([&] { return fs::exists(port_file) || proxy.state() == QProcess::NotRunning; }, 30000))
      return 0;
    int port = 0;
    std::ifstream(port_file) >> port;
    return port;
  }
  std::string proxy_work() const { return root() + "/proxy"; }

  QProcess proxy;
};

// A failed step's statistics event goes to a server that keeps its reply
// going: the installer still ends soon after its 8000 ms wait, with the
// step's code, and the next installer run is not shut out.
TEST_F(e2e_exit, a_statistics_post_that_never_ends_does_not_keep_the_installer_running) {
  const int port = start_endless_reply_proxy();
  ASSERT_NE(port, 0);
  environment_override environment;
  for (const char* name : {"https_proxy", "HTTPS_PROXY"})
    environment.set(name, "http://127.0.0.1:" + std::to_string(port));

  const e2e::run_result failed =
      e2e::run(zintra_test::installer_exe(), {"-uninstall"}, root(), "GetTempPathW", 40000);
  ASSERT_TRUE(fs::exists(proxy_work() + "/requests")) << "the event never reached the server";
  ASSERT_TRUE(failed.finished) << "the installer waited for the endless reply";
  EXPECT_EQ(failed.exit_code, 15);

  const e2e::run_result next = e2e::run(zintra_test::installer_exe(), {"-appx"}, root(), {}, 40000);
  ASSERT_TRUE(next.finished);
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(e2e::layout(root()).bin_file("zintra.exe")));
}

}  // namespace
