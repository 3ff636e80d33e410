/*
 * Sends one statistics body with a blocking libcurl request and returns both outcomes, the
 * transfer's and the server's, in one integer. post_stat picks the address and the verification
 * setting, then post_stat_to does the request on a handle of its own, so posts from several pool
 * threads share only the test address, behind its lock, and libcurl's global state, set up once.
 */
#include "installer/statistics/stat_post.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include "config/config.h"
#include "installer/utils/curl_utils.h"

namespace installer::statisctics {
namespace {

std::mutex test_url_lock;
std::string& test_url() {
  static std::string url;
  return url;
}

// libcurl's global state: once per process, before the first request, never cleaned up per request.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// Each half goes through uint32_t first, so no sign bits spill into the other. Result 60 without a
// response packs to 60; result 0 with status 200 packs to 200 * 2^32 = 858993459200.
std::int64_t pack(CURLcode result, long status) {
  return static_cast<std::int64_t>(static_cast<std::uint32_t>(result)) |
         static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(status)) << 32);
}

}  // namespace

std::string get_stat_url() {
  return "https://" + std::string(config::get_config()->url(config::urls::stat_base)) + "/srp/clientStat";
}

bool is_certificate_error(int code) {
  return code == CURLE_SSL_CERTPROBLEM || code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_ISSUER_ERROR;
}

std::int64_t post_stat(const char* body, int length) {
  std::string url;
  {
    // Only the copy is made under the lock; holding it during the request would make other posts
    // wait for the network.
    std::lock_guard<std::mutex> g(test_url_lock);
    url = test_url();
  }
  if (url.empty()) url = get_stat_url();
  return post_stat_to(url, config::get_config()->is_on(config::features::ssl_verify), body, length);
}

std::int64_t post_stat_to(const std::string& url, bool verify, const char* body, int length) {
  init_curl_once();
  CURL* curl = curl_easy_init();
  if (!curl) return pack(CURLE_FAILED_INIT, 0);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  // For libcurl 2 means that the certificate must match the host name; 0 turns that check off.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  installer::utils::set_request_options(curl);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // With the size given, libcurl does not look for a terminating zero in the body.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(length));
  // libcurl keeps this pointer without copying, so the body must stay alive until
  // curl_easy_perform returns.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  const CURLcode result = curl_easy_perform(curl);
  // The handle refers to the list during the transfer, so it is freed only now.
  curl_slist_free_all(headers);
  if (result != CURLE_OK) std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(result));
  long status = 0;
  // The status belongs to the handle and has to be read before the cleanup.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return pack(result, status);
}

void set_stat_url_for_tests(const std::string& url) {
  std::lock_guard<std::mutex> g(test_url_lock);
  test_url() = url;
}

}  // namespace installer::statisctics
