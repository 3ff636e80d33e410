// The crash-dump upload against a local HTTPS server.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "installer/logic/paths.h"
#include "installer/utils/crash_upload.h"
#include "platform/files/file_claim.h"
#include "tests/dump/crash_run.h"
#include "tests/support/profile_fixture.h"
#include "tests/tls/https_server.h"
#include "tests/tls/test_certs.h"

namespace {

using installer::utils::make_crash_upload_url;

TEST(crash_upload_url, host_user_and_version) {
  const std::string path = "/api/v1/files/crash/upload/desktop/Zt4kWq9-Rm2xLp7v/";
  EXPECT_EQ(make_crash_upload_url("crash.example", ""), "https://crash.example" + path + "no_user_id/23.2.0.48119/");
  EXPECT_EQ(make_crash_upload_url("https://crash.example", ""), "https://crash.example" + path + "no_user_id/23.2.0.48119/");
  EXPECT_EQ(make_crash_upload_url("http://crash.example", "u1"), "https://http://crash.example" + path + "u1/23.2.0.48119/");
}

// Each test runs the real send_dumps() against a throwaway profile. serve() starts a server and
// points the upload at it, dump() puts files into the reports folder, and afterwards the test
// checks which files are left and what requests() recorded. The upload host and the path caches
// are process-wide, so both are reset around each test.
class upload_test : public zintra_test::profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    // Has to come before get_product_folder() below, which could otherwise answer with a path
    // cached under an earlier test's profile.
    installer::logic::reset_path_caches_for_tests();
    tls_test::make_test_pki(path("pki"));
    std::filesystem::create_directories(path("certs/ROOT"));
    // Only the root certificate is put among the trusted ones; the self-signed one stays out,
    // which the untrusted-service test depends on.
    std::filesystem::copy_file(path("pki/root.pem"), path("certs/ROOT/root.pem"));
    std::filesystem::create_directories(path("requests"));
    // Only the name is kept. SetUp does not create the reports folder itself, so a test that never
    // calls dump() runs without one.
    reports_ = installer::logic::get_product_folder().toStdString() + "/reports";
  }
  void TearDown() override {
    // The host override outlives the fixture, so a later test could otherwise post to the port of
    // a server that is gone.
    installer::utils::set_crash_upload_host_for_tests("");
    installer::logic::reset_path_caches_for_tests();
    profile_fixture::TearDown();
  }
  // The port is known only once the server object exists, so the upload host is set after it. The
  // caller keeps the returned pointer for as long as the server is needed.
  std::unique_ptr<tls_test::https_server> serve(std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--record", path("requests")});
    auto s = std::make_unique<tls_test::https_server>(path("pki/direct.pem"), path("pki/direct.key"), extra);
    installer::utils::set_crash_upload_host_for_tests("127.0.0.1:" + std::to_string(s->port()));
    return s;
  }
  std::string dump(const std::string& name, std::size_t size = 100) const {
    const std::string p = reports_ + "/" + name;
    zintra_test::write_file(p, std::string(size, 'd'));
    return p;
  }
  std::vector<std::string> requests() const { return tls_test::recorded_requests(path("requests")); }
  std::string reports_;
};

// The three eligible names contain "installer" and end in ".dmp". The others each miss one
// condition: no such word, an upper-case ending, or something after ".dmp".
TEST_F(upload_test, eligible_names_are_uploaded_and_deleted_others_stay) {
  auto server = serve();
  const std::string guid_dump = dump("zintra.dekstop.installer_0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.dmp");
  const std::string mine = dump("my_installer_crash.dmp");
  const std::string empty = dump("empty_installer.dmp", 0);
  const std::vector<std::string> others{dump("other_0001.dmp"), dump("installer.DMP"), dump("installer.dmp.tmp"),
                                        dump("crash.log")};
  // A folder with an eligible name must be neither posted nor removed.
  std::filesystem::create_directories(reports_ + "/folder_installer.dmp");

  installer::utils::send_dumps();

  EXPECT_FALSE(zintra_test::exists(guid_dump));
  EXPECT_FALSE(zintra_test::exists(mine));
  EXPECT_FALSE(zintra_test::exists(empty));
  for (const auto& o : others) EXPECT_TRUE(zintra_test::exists(o)) << o;
  EXPECT_TRUE(zintra_test::exists(reports_ + "/folder_installer.dmp"));

  const auto received = requests();
  // The GUID-named dump, my_installer_crash.dmp and the empty one: a dump of zero bytes is posted
  // too.
  ASSERT_EQ(received.size(), 3u);
  bool saw_mine = false;
  for (const auto& r : received) {
    EXPECT_EQ(r.substr(0, r.find('\n')),
              "POST /api/v1/files/crash/upload/desktop/Zt4kWq9-Rm2xLp7v/no_user_id/23.2.0.48119/");
    EXPECT_NE(r.find("Content-Disposition: form-data; name=\"upload_file_minidump\"; filename=\""), std::string::npos);
    EXPECT_NE(r.find("Content-Type: application/octet-stream"), std::string::npos);
    // The order of the uploads is not assumed, so each request is searched for this dump. The
    // match runs from the file name through the blank line into the 100 content bytes.
    saw_mine = saw_mine || r.find("filename=\"my_installer_crash.dmp\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                                  std::string(100, 'd')) != std::string::npos;
  }
  EXPECT_TRUE(saw_mine);
}

// 10 MiB is 10 * 1024 * 1024 = 10485760 bytes. A dump of exactly that size is deleted without
// being sent; one byte less is sent and then deleted.
TEST_F(upload_test, size_limit_is_10_mib) {
  auto server = serve();
  const std::string below = dump("below_installer.dmp", 10485759);
  const std::string at = dump("at_installer.dmp", 10485760);
  installer::utils::send_dumps();
  EXPECT_FALSE(zintra_test::exists(below));
  EXPECT_FALSE(zintra_test::exists(at));
  const auto received = requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(received[0].find("filename=\"below_installer.dmp\""), std::string::npos);
}

// Even 201, a success code, keeps the dump.
TEST_F(upload_test, only_status_200_deletes) {
  for (const char* status : {"201", "500"}) {
    SCOPED_TRACE(status);
    auto server = serve({"--status", status});
    const std::string d = dump("a_installer.dmp");
    installer::utils::send_dumps();
    EXPECT_TRUE(zintra_test::exists(d));
  }
  // Set after the loop, because each serve() call there sets the host to its own port.
  installer::utils::set_crash_upload_host_for_tests("127.0.0.1:" + std::to_string(tls_test::closed_port()));
  const std::string d = dump("a_installer.dmp");
  installer::utils::send_dumps();
  EXPECT_TRUE(zintra_test::exists(d)) << "no server";
}

// Does not use serve(), which presents the certificate that the test root vouches for. The empty
// record shows that the connection ends before any request is sent.
TEST_F(upload_test, an_untrusted_service_gets_nothing_and_the_dump_stays) {
  auto server = std::make_unique<tls_test::https_server>(path("pki/self.pem"), path("pki/self.key"),
                                                         std::vector<std::string>{"--record", path("requests")});
  installer::utils::set_crash_upload_host_for_tests("127.0.0.1:" + std::to_string(server->port()));
  const std::string d = dump("a_installer.dmp");
  installer::utils::send_dumps();
  EXPECT_TRUE(zintra_test::exists(d));
  EXPECT_TRUE(requests().empty());
}

TEST_F(upload_test, missing_reports_folder_is_no_error) {
  // The server runs so that a stray request would be recorded.
  auto server = serve();
  installer::utils::send_dumps();
  EXPECT_TRUE(requests().empty());
}

TEST_F(upload_test, a_service_that_never_answers_is_given_up) {
  auto server = serve({"--hang"});
  const std::string d = dump("a_installer.dmp", 1000);
  const auto start = std::chrono::steady_clock::now();
  installer::utils::send_dumps();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // For 1000 bytes the overall time limit is its 30 s minimum, so ending sooner shows that the
  // low-speed limit did it.
  EXPECT_LT(seconds, 30.0) << "the low-speed limit gives up after 5 s without progress";
  EXPECT_TRUE(zintra_test::exists(d));
}

TEST(upload_time_limit, one_second_per_64_kib_and_at_least_30_s) {
  using std::chrono::milliseconds;
  struct row {
    std::uint64_t size;
    milliseconds limit;
  };
  // 30 * 65536 bytes just meets the minimum, and 31 * 65536 is the first whole step above it.
  // 10485759 * 1000 / 65536 is 159999.98, cut to 159999 ms.
  for (const row& r : {row{0, milliseconds(30000)}, row{30 * 65536, milliseconds(30000)},
                       row{31 * 65536, milliseconds(31000)}, row{10485759, milliseconds(159999)}}) {
    SCOPED_TRACE(r.size);
    EXPECT_EQ(installer::utils::upload_time_limit(r.size), r.limit);
  }
}

// A service that accepts the upload and then answers two bytes a second
// would hold the run for minutes: the time limit ends it, and the dump stays
// for the next run.
TEST_F(upload_test, a_trickling_answer_ends_at_the_time_limit_and_the_dump_stays) {
  // At one second per 64 KiB, 1000 bytes earn about 15 ms, so this minimum decides the limit.
  installer::utils::set_upload_time_floor_for_tests(std::chrono::seconds(3));
  auto server = serve({"--trickle"});
  const std::string d = dump("a_installer.dmp", 1000);
  const auto start = std::chrono::steady_clock::now();
  installer::utils::send_dumps();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // TearDown does not reset this process-wide value, so it is put back here, before the checks.
  installer::utils::set_upload_time_floor_for_tests(std::chrono::milliseconds(0));
  std::printf("trickling upload given up after %.1f s (limit 3 s)\n", seconds);
  EXPECT_LT(seconds, 20.0) << "the answer alone takes over 500 s";
  EXPECT_TRUE(zintra_test::exists(d));
  // The request did reach the server, so receiving it is not enough to delete the dump.
  EXPECT_EQ(requests().size(), 1u);
}

// A dump that another -send_dump run holds is left to it; its hold ends with
// that process.
TEST_F(upload_test, a_dump_held_by_another_run_is_not_uploaded_again) {
  auto server = serve();
  const std::string held = dump("held_installer.dmp");
  const std::string free = dump("free_installer.dmp");
  const std::string ready = path("holding");
  const pid_t holder = ::fork();
  if (holder == 0) {  // allocates nothing: other threads may hold the heap's locks
    const platform::file_claim claim(held);
    // The file appears only once the claim is held, so the parent's wait for it keeps send_dumps()
    // from running too early.
    if (claim.held()) ::close(::open(ready.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    ::pause();
    ::_exit(0);
  }
  ASSERT_TRUE(dump_test::wait_for(ready, true, 10));
  installer::utils::send_dumps();
  EXPECT_TRUE(zintra_test::exists(held));
  EXPECT_FALSE(zintra_test::exists(free));
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_NE(requests()[0].find("filename=\"free_installer.dmp\""), std::string::npos);

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // The holder has been killed and reaped by now, so its hold is gone. The count below covers both
  // runs: the free dump first, then this one.
  installer::utils::send_dumps();
  EXPECT_FALSE(zintra_test::exists(held));
  EXPECT_EQ(requests().size(), 2u);
}

using file_claim_test = zintra_test::profile_fixture;

TEST_F(file_claim_test, one_holder_at_a_time_and_none_for_a_missing_file_or_a_link) {
  const std::string folder = root();
  const std::string file = folder + "/f";
  zintra_test::write_file(file, "x");
  {
    const platform::file_claim first(file);
    EXPECT_TRUE(first.held());
    // Claims exclude each other even within one process, so no second process is needed here.
    const platform::file_claim second(file);  // another open file, as in another process
    EXPECT_FALSE(second.held());
  }
  // This temporary claim ends with the statement, so the file is free again when the link to it is
  // tried; that refusal is due to the link.
  EXPECT_TRUE(platform::file_claim(file).held()) << "released with its owner";
  EXPECT_FALSE(platform::file_claim(folder + "/missing").held());
  std::filesystem::create_symlink(file, folder + "/link");
  EXPECT_FALSE(platform::file_claim(folder + "/link").held());
}

TEST_F(upload_test, send_dump_process_is_the_own_executable) {
  const auto result = dump_test::run(ZINTRA_CRASH_PROBE, {"-start_send_dump"}, {});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.code, 0);
  // The exit code above covers only the process started here, so the sending run is recognised by
  // the file it leaves, which may appear later.
  EXPECT_TRUE(dump_test::wait_for(path("send_dump_ran"), true, 10));
}

}  // namespace
