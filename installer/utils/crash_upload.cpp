#include "installer/utils/crash_upload.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "config/system_info.h"
#include "config/version_info.h"
#include "installer/logic/paths.h"
#include "installer/utils/curl_utils.h"
#include "platform/files/file_claim.h"
#include "platform/files/files.h"
#include "platform/process/create_process.h"
#include "platform/process/module.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace installer::utils {
namespace {

std::mutex host_lock;
// Callers hold host_lock while they use the reference. An empty string means that no override is
// set.
std::string& test_host() {
  static std::string host;
  return host;
}
std::atomic<std::int64_t> test_floor_ms{0};

// The extension is compared case-sensitively and "installer" may stand anywhere in the name:
// "my_installer_1.dmp" passes, "installer.DMP" does not. A failed type query counts as not
// regular.
bool is_eligible(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec)) return false;
  const std::filesystem::path& p = entry.path();
  return p.extension() == ".dmp" && p.filename().string().find("installer") != std::string::npos;
}

// The built-in crash-report host, or the one a test set.
std::string crash_upload_host() {
  std::lock_guard<std::mutex> g(host_lock);
  return test_host().empty() ? std::string(ZINTRA_CRASH_UPLOAD_HOST) : test_host();
}

}  // namespace

void set_crash_upload_host_for_tests(const std::string& host) {
  std::lock_guard<std::mutex> g(host_lock);
  test_host() = host;
}

void set_upload_time_floor_for_tests(std::chrono::milliseconds floor) { test_floor_ms = floor.count(); }

std::chrono::milliseconds upload_time_limit(std::uint64_t dump_size) {
  const std::chrono::milliseconds floor =
      test_floor_ms != 0 ? std::chrono::milliseconds(test_floor_ms.load()) : std::chrono::milliseconds(upload_time_floor);
  // Multiplying before dividing keeps the milliseconds: 100000 bytes give 1525, not 1000. The pace
  // overtakes the 30 s floor above 1966080 bytes.
  const std::chrono::milliseconds paced(dump_size * 1000 / upload_bytes_per_second);
  return std::max(floor, paced);
}

std::string make_crash_upload_url(std::string_view host, std::string_view user_id) {
  std::string url;
  if (host.substr(0, 8) != "https://") url = "https://";
  url += host;
  url += "/api/v1/files/crash/upload/desktop/";
  url += config::get_dev_id();
  url += '/';
  url += user_id.empty() ? std::string_view("no_user_id") : user_id;
  url += '/';
  url += config::version_info().to_string();
  url += '/';
  return url;
}

bool upload_dump(const std::string& path) {
  curl_global_init(CURL_GLOBAL_ALL);
  CURL* curl = curl_easy_init();
  if (!curl) {
    curl_global_cleanup();
    return false;
  }
  curl_mime* form = curl_mime_init(curl);
  curl_mimepart* part = curl_mime_addpart(form);
  curl_mime_name(part, "upload_file_minidump");
  curl_mime_filedata(part, path.c_str());  // the file's base name becomes the part's file name
  curl_mime_type(part, "application/octet-stream");

  const std::string url = make_crash_upload_url(crash_upload_host(), "");
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(path, size_error);
  set_request_options(curl);
  // An unreadable size counts as 0, so the floor applies.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(upload_time_limit(size_error ? 0 : size).count()));
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());

  const CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // The handle refers to the form until its cleanup, so the form is freed after it.
  curl_mime_free(form);
  curl_global_cleanup();
  // An HTTP error status still ends in CURLE_OK, and a transfer cut off after the headers can
  // already show 200, so both are checked.
  return result == CURLE_OK && status == 200;
}

// Through the stand-in, so that a dump is deleted as Windows would delete it.
// A name without a Windows form stays: no Windows call can name it.
void delete_dump(const std::filesystem::path& dump) {
  if (const std::optional<std::wstring> path = platform::to_windows_path(dump.string())) DeleteFileW(path->c_str());
}

void send_dumps() {
  // Without its shell folder the product folder is a fallback path: nothing there is ours.
  if (!installer::logic::product_folder_found()) return;
  const std::filesystem::path reports = installer::logic::get_product_folder().toStdString() + "/reports";
  std::error_code ec;
  std::filesystem::directory_iterator it(reports, ec);
  // A missing or unreadable folder sets ec, and the loop then does not start; a failed increment
  // ends it.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!is_eligible(*it)) continue;
    const std::filesystem::path dump = it->path();
    const platform::file_claim claim(dump.string());
    if (!claim.held()) continue;  // another run uploads it, or has done so
    try {
      std::error_code size_error;
      const auto size = std::filesystem::file_size(dump, size_error);
      // The tests run left to right, so a dump of 10485760 bytes or more never reaches
      // upload_dump. A failed upload leaves the file in place.
      if (size_error || size >= max_dump_size || upload_dump(dump.string())) delete_dump(dump);
    } catch (const std::exception&) {
      delete_dump(dump);
    }
  }
}

bool start_send_dump_process() {
  wchar_t module[1024];
  const DWORD length = GetModuleFileNameW(nullptr, module, 1024);
  // A result equal to the buffer size means that the path was cut off.
  if (length == 0 || length >= 1024) return false;
  const std::wstring line = L"\"" + std::wstring(module, length) + L"\" -send_dump";
  if (line.size() + 1 > 1023) return false;
  // CreateProcessW may write into its command line, so it gets a mutable array: at most 1022
  // characters and the terminator.
  wchar_t command_line[1023];
  line.copy(command_line, line.size());
  command_line[line.size()] = L'\0';
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  // Closing the handles does not end the child, which runs on independently.
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return true;
}

}  // namespace installer::utils
