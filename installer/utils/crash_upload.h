#pragma once
// The upload of crash dumps: the "-send_dump" run sends the installer's
// minidumps from the product folder's reports folder to the crash-report
// service and deletes every dump the service accepted.

#include <string>
#include <string_view>

namespace installer::utils {

// Dumps of this size or more are deleted without upload.
inline constexpr unsigned long long max_dump_size = 10485760;

// Uploads every eligible dump (a regular file named *installer*.dmp) of the
// reports folder, one at a time; deletes those accepted with status 200, and
// those too large or of unreadable size without upload.
void send_dumps();
// One multipart POST of the dump (part "upload_file_minidump"); true only for
// a finished transfer with HTTP status 200.
bool upload_dump(const std::string& path);
// https://<host>/api/v1/files/crash/upload/desktop/<dev_id_win>/<user id or no_user_id>/<version>/
std::string make_crash_upload_url(std::string_view host, std::string_view user_id);
// Starts the installer's own executable with "-send_dump".
bool start_send_dump_process();

// Tests only: uploads go to `host` (such as "127.0.0.1:4443"); empty restores the built-in one.
void set_crash_upload_host_for_tests(const std::string& host);

}  // namespace installer::utils
