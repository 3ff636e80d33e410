#include "installer/logic/install_log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/files/files.h"
#include "platform/files/temp_files.h"
#include "platform/system/local_time.h"
#include "platform/system/profile.h"

namespace installer::logic {
namespace {

constexpr int folder_search_passes = 1000;

// The user's temporary folder, as Windows reports it (ending in '\').
std::wstring temp_path() {
  wchar_t buffer[1024] = {};
  const DWORD length = GetTempPathW(1024, buffer);
  if (length == 0 || length >= 1024) throw std::runtime_error("could not get the temporary folder");
  return std::wstring(buffer, length);
}

// Finds the log folder, creating it (one level) when missing.
std::filesystem::path find_log_folder() {
  const std::wstring windows_folder = temp_path() + L"corvane.install";
  const std::optional<std::string> linux_folder = platform::from_windows_path(windows_folder);
  if (!linux_folder) throw std::runtime_error("could not get the temporary folder");
  const std::filesystem::path folder = *linux_folder;
  for (int pass = 0; pass < folder_search_passes; ++pass) {
    if (std::filesystem::is_directory(folder)) return folder;
    if (CreateDirectoryW(windows_folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("could not create the log folder");
  }
  throw std::runtime_error("could not find directory");
}

// The local time of this moment, such as 20240131_094502.
std::string file_name_of_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  char name[64];
  std::snprintf(name, sizeof name, "%4d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return name;
}

}  // namespace

install_log::install_log() {
  path_ = ".log";
  const std::filesystem::path folder = find_log_folder();
  path_.insert(0, (folder / file_name_of_now()).string());
  // A run that started in the same second may have begun this file already:
  // open it for appending, so that its lines stay.
  if (std::FILE* file = platform::open_for_append(path_)) std::fclose(file);
}

install_log::install_log(without_file) {}

void install_log::write_log(const std::string& text, bool final) {
  if (closed_) return;
  // The stand-in without a file keeps the final flag, so the run stays closed.
  if (std::FILE* file = path_.empty() ? nullptr : platform::open_for_append(path_)) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputs("\r\n", file);
    std::fflush(file);
    std::fclose(file);
  }
  closed_ = final;
}

void install_log::write_log_once(const std::string& text, int code) {
  if (code == last_code_) return;
  last_code_ = code;
  write_log(text, false);
}

install_log& get_install_log() {
  // A log that cannot be set up does not stop the run: until a later call
  // manages to set it up, the calls get a stand-in that writes nothing. After
  // a final write the run writes nothing more, so the set-up is not retried.
  static std::mutex lock;
  static std::unique_ptr<install_log> log;
  static install_log without_log(install_log::without_file{});
  const std::lock_guard<std::mutex> guard(lock);
  if (!log && !without_log.closed()) {
    try {
      log = std::make_unique<install_log>();
    } catch (...) {
    }
  }
  return log ? *log : without_log;
}

}  // namespace installer::logic
