#pragma once
// The upload of crash dumps: the "-send_dump" run sends the installer's
// minidumps from the product folder's reports folder to the crash-report
// service and deletes every dump the service accepted.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace installer::utils {

// Dumps of this size or more are deleted without upload.
inline constexpr unsigned long long max_dump_size = 10485760;

// The overall time one upload may take: one second for every 64 KiB of the
// dump (a slow line's pace), at least 30 s; a 10 MiB dump gets 160 s.
inline constexpr std::chrono::seconds upload_time_floor{30};
inline constexpr std::uint64_t upload_bytes_per_second = 64 * 1024;
std::chrono::milliseconds upload_time_limit(std::uint64_t dump_size);

// Uploads every eligible dump (a regular file named *installer*.dmp) of the
// reports folder, one at a time; deletes those accepted with status 200, and
// those too large or of unreadable size without upload. A dump that another
// "-send_dump" run holds is left to that run.
void send_dumps();
// One multipart POST of the dump (part "upload_file_minidump"), given up
// after upload_time_limit; true only for a finished transfer with HTTP status 200.
bool upload_dump(const std::string& path);
// https://<host>/api/v1/files/crash/upload/desktop/<dev_id_win>/<user id or no_user_id>/<version>/
std::string make_crash_upload_url(std::string_view host, std::string_view user_id);
// Starts the installer's own executable with "-send_dump".
bool start_send_dump_process();

// Tests only: uploads go to `host` (such as "127.0.0.1:4443"); empty restores the built-in one.
void set_crash_upload_host_for_tests(const std::string& host);
// Tests only: the floor of upload_time_limit; zero restores upload_time_floor.
void set_upload_time_floor_for_tests(std::chrono::milliseconds floor);

}  // namespace installer::utils
