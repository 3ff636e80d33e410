// Statistics events: names, bodies byte for byte, and posting them to a
// local HTTPS server.

#include <gtest/gtest.h>

#include <QThreadPool>

#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "config/system_info.h"
#include "installer/statistics/send_task.h"
#include "installer/statistics/stat_body.h"
#include "installer/statistics/stat_events.h"
#include "installer/statistics/stat_post.h"
#include "tests/support/profile_fixture.h"
#include "tests/tls/https_server.h"
#include "tests/tls/test_certs.h"

namespace {

using namespace installer::statisctics;

// The first 16 bytes of the SHA-256 digest as 32 lowercase hex digits. The 16 in the name counts
// bytes, so half of the 32-byte digest is dropped.
std::string hex16_of_sha256(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // High half first, so the byte 0x4F becomes "4f" and leading zeros stay.
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 0xF];
  }
  return out;
}

// The body as the service must receive it, written out by hand.
std::string expected_body(const std::string& name, const std::string& escaped_text) {
  // The device id is worked out here from the machine id, not taken from get_device_id(), so a
  // change in how the product derives it makes the comparison fail. Field order and spacing count
  // too, since the bodies are compared as strings.
  std::string body = "{\"general\":{\"app_ver\":\"23.2\",\"app_build\":\"0\",\"developer_id\":\"Zt4kWq9-Rm2xLp7v\","
                     "\"os_version\":\"" +
                     config::get_os_version_name() + "\",\"device_id\":\"" + hex16_of_sha256(config::get_machine_id()) +
                     "\"},\"events\":[{\"name\":\"" + name + "\"";
  // An event without text has no "params" member at all, rather than an empty one; code 7 in the
  // table covers this.
  if (!escaped_text.empty()) body += ",\"params\":{\"text\":\"" + escaped_text + "\"}";
  return body + "}]}";
}

// One reported error and what must come of it: code and text go in, name and escaped are expected
// in the JSON body.
struct body_case {
  int code;
  QString text;
  std::string name;
  std::string escaped;
};

std::vector<body_case> body_cases() {
  return {
      {1, "open archive: files.7z", "im_installer_open_files_archive", "open archive: files.7z"},
      {22, "open process: 42", "installer_terminate_open_proc_failed", "open process: 42"},
      {6, "six", "", "six"},
      {28, "move folder: a", "", "move folder: a"},
      {7, "", "im_installer_open_registry_key", ""},
      {3, "say \"hi\" \\ C:\\x\nline\ttab\r\x01\x1f", "im_installer_open_file_for_write",
       "say \\\"hi\\\" \\\\ C:\\\\x\\nline\\ttab\\r\\u0001\\u001F"},
      {27, QString::fromUtf8("перемещение: файл €"), "im_installer_move_file", "перемещение: файл €"},
  };
}

// Installer errors sit in the table at 6000 plus their code: error 1 is found as 6001. The offset
// matters, because 6 by itself is "memory_state" while error 6, looked up as 6006, has no name.
TEST(stat_events, names_of_the_table) {
  EXPECT_EQ(get_stat_event_name(6001), "im_installer_open_files_archive");
  EXPECT_EQ(get_stat_event_name(6022), "installer_terminate_open_proc_failed");
  EXPECT_EQ(get_stat_event_name(5000), "im-text-sticker-suggested");
  EXPECT_EQ(get_stat_event_name(6), "memory_state");
  EXPECT_EQ(get_stat_event_name(7003), "im_network_dns_resolve_err_during_workaround");
  // Numbers in a gap or outside the table give an empty name, not a failure.
  for (int none : {0, 5, 6006, 6028, 7004, 999})
    EXPECT_EQ(get_stat_event_name(none), "") << none;
  EXPECT_EQ(get_error_event_name(installer::error(25, "x")), "im_installer_terminate_abnormal_wait_timeout");
}

TEST(stat_body, bodies_byte_for_byte) {
  for (const body_case& c : body_cases()) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(make_stat_body(send_task_data{c.code, c.text, 0}), expected_body(c.name, c.escaped));
  }
}

TEST(stat_body, device_id_is_32_lower_hex_digits_and_stable) {
  const std::string id = get_device_id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A second call must give the same id, so nothing random may enter it.
  EXPECT_EQ(get_device_id(), id);
}

// The split decides about a second attempt: the server tests below see an untrusted certificate
// tried twice and a refused connection once. Code 0, success, must not count as a certificate
// error.
TEST(stat_post, url_and_certificate_errors) {
  EXPECT_EQ(get_stat_url(), "https://stat.zintra.example/srp/clientStat");
  for (int code : {58, 60, 83}) EXPECT_TRUE(is_certificate_error(code)) << code;
  for (int code : {0, 7, 28, 35, 51, 77}) EXPECT_FALSE(is_certificate_error(code)) << code;
}

class stat_server_test : public zintra_test::profile_fixture {
 protected:
  // The base runs first because path() needs the root it creates. The requests folder is made
  // before a server is told to record into it.
  void SetUp() override {
    profile_fixture::SetUp();
    tls_test::make_test_pki(path("pki"));
    std::filesystem::create_directories(path("requests"));
  }
  void TearDown() override {
    // The URL set by a test is not part of the fixture object, so it is reset here or it would
    // carry over into the next test.
    set_stat_url_for_tests("");
    profile_fixture::TearDown();
  }
  // Until this is called the profile trusts none of the test certificates. Call it once per test:
  // copy_file throws when the target exists.
  void trust_test_root() const {
    std::filesystem::create_directories(path("certs/ROOT"));
    std::filesystem::copy_file(path("pki/root.pem"), path("certs/ROOT/root.pem"));
  }
  // `cert` is the stem of both the certificate and the key file in the pki folder. The recording
  // options are added after the test's own, so every server of this fixture records requests and
  // connections.
  std::unique_ptr<tls_test::https_server> server(const std::string& cert, std::vector<std::string> extra = {}) const {
    extra.insert(extra.end(), {"--record", path("requests"), "--count-connections", path("connections")});
    return std::make_unique<tls_test::https_server>(path("pki/" + cert + ".pem"), path("pki/" + cert + ".key"), extra);
  }
  // The recorded requests, in arrival order: request line, headers, body.
  std::vector<std::string> requests() const { return tls_test::recorded_requests(path("requests")); }
  // Splits at the first blank line, so blank lines inside a body would be kept.
  static std::string body_of(const std::string& request) { return request.substr(request.find("\n\n") + 2); }
  // One line in the file stands for one connection. A file that does not exist reads as 0.
  int connections() const {
    std::ifstream in(path("connections"));
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  static int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // Reports the errors and returns when the pool's tasks have ended, so callers can check files
  // and output at once. A timeout after 30 seconds fails the test, but the ASSERT leaves only this
  // helper and the caller goes on.
  static void report_and_wait(std::initializer_list<installer::error> errors) {
    // The configuration is built on the main thread before any task runs, as
    // main does: its first use takes no lock.
    config::get_config();
    report_error_statistics report(0);
    for (const auto& e : errors) report(e);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
  }
};

TEST_F(stat_server_test, every_case_reaches_the_service_as_its_body) {
  trust_test_root();
  auto s = server("direct");
  set_stat_url_for_tests(s->url() + "/srp/clientStat");
  for (const body_case& c : body_cases()) {
    SCOPED_TRACE(c.code);
    // Each case starts with an empty folder, so exactly one request must be found. This cannot
    // disturb a post, since the previous case has waited for its tasks.
    std::filesystem::remove_all(path("requests"));
    std::filesystem::create_directories(path("requests"));
    report_and_wait({installer::error(c.code, c.text)});
    const auto received = requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].substr(0, received[0].find('\n')), "POST /srp/clientStat");
    EXPECT_NE(received[0].find("Content-Type: application/json\n"), std::string::npos) << received[0];
    EXPECT_EQ(body_of(received[0]), expected_body(c.name, c.escaped));
  }
}

TEST_F(stat_server_test, code_0_posts_nothing) {
  trust_test_root();
  auto s = server("direct");
  set_stat_url_for_tests(s->url() + "/srp/clientStat");
  report_and_wait({installer::error(0, "")});
  // Counting connections is stricter than counting requests: not even a handshake may happen.
  EXPECT_EQ(connections(), 0);
}

// The root is deliberately not trusted and verification is switched off by the `false` argument,
// so the self-signed server is accepted.
TEST_F(stat_server_test, without_verification_an_untrusted_server_gets_the_event) {
  auto s = server("self");
  const std::string body = make_stat_body(send_task_data{1, "x", 0});
  const std::int64_t result = post_stat_to(s->url() + "/srp/clientStat", false, body.data(), static_cast<int>(body.size()));
  // The result packs two values: the low 32 bits are 0 when the transfer worked, the high 32 bits
  // hold the HTTP status. Success with status 200 is 200 * 2^32 = 858993459200.
  EXPECT_EQ(result & 0xFFFFFFFF, 0);
  EXPECT_EQ(result >> 32, 200);
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(body_of(requests()[0]), body);
}

TEST_F(stat_server_test, with_verification_an_untrusted_server_is_tried_exactly_twice) {
  auto s = server("self");
  set_stat_url_for_tests(s->url() + "/srp/clientStat");
  // Capturing starts before the tasks do and ends after they are done, or messages from the pool's
  // threads would be missed.
  testing::internal::CaptureStderr();
  report_and_wait({installer::error(1, "x")});
  const std::string errors = testing::internal::GetCapturedStderr();
  // Both attempts reach the server but fail in the handshake, so there are two connections, two
  // error messages and no request.
  EXPECT_EQ(connections(), 2);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(count_of(errors, "curl_easy_perform() failed: "), 2) << errors;
}

TEST_F(stat_server_test, a_refused_connection_is_not_retried) {
  set_stat_url_for_tests("https://127.0.0.1:" + std::to_string(tls_test::closed_port()) + "/srp/clientStat");
  testing::internal::CaptureStderr();
  report_and_wait({installer::error(1, "x")});
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(errors, "curl_easy_perform() failed: "), 1) << errors;
}

// An HTTP error is not a transfer error: with status 500 the low half is still 0.
TEST_F(stat_server_test, status_comes_back_in_the_high_half) {
  trust_test_root();
  auto s = server("direct", {"--status", "500"});
  const std::string body = "{}";
  const std::int64_t result = post_stat_to(s->url() + "/srp/clientStat", true, body.data(), 2);
  EXPECT_EQ(result & 0xFFFFFFFF, 0);
  EXPECT_EQ(result >> 32, 500);
}

TEST_F(stat_server_test, two_failures_at_once_post_two_bodies) {
  trust_test_root();
  auto s = server("direct");
  set_stat_url_for_tests(s->url() + "/srp/clientStat");
  report_and_wait({installer::error(1, "first"), installer::error(2, "second")});
  auto received = requests();
  ASSERT_EQ(received.size(), 2u);
  // The tasks may run in either order on the pool, so both lists are sorted before they are
  // compared.
  std::vector<std::string> bodies{body_of(received[0]), body_of(received[1])};
  std::sort(bodies.begin(), bodies.end());
  std::vector<std::string> expected{expected_body("im_installer_open_files_archive", "first"),
                                    expected_body("im_installer_create_product_folder", "second")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(bodies, expected);
}

}  // namespace
