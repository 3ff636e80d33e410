#pragma once
// Posting a statistics body over HTTPS.

#include <cstdint>
#include <string>

namespace installer::statisctics {

// "https://" + the configuration's stat_base + "/srp/clientStat".
std::string get_stat_url();
// 58, 60 and 83: the certificate errors after which a post is tried once more.
bool is_certificate_error(int code);

// Posts the body to get_stat_url, verifying peer and host as ssl_verify says.
// The CURLcode in the low 32 bits, the HTTP status (0 without a response) in
// the high 32 bits.
std::int64_t post_stat(const char* body, int length);
// The same to a given URL (what post_stat runs).
std::int64_t post_stat_to(const std::string& url, bool verify, const char* body, int length);

// Tests only: post_stat goes to `url` instead of get_stat_url; empty restores it.
void set_stat_url_for_tests(const std::string& url);

}  // namespace installer::statisctics
