#pragma once
// The careful read of the stand-in's own files: the hive, system.json, the
// crash handler's settings, the certificate store, shell links. Someone may
// have put anything at their names; no read of one hangs, exhausts memory or
// takes a wrong shape for content:
// - the file is opened without blocking (a FIFO with no writer does not hold
//   the open up) and is read only when, once open, it is a regular file;
// - it is read in chunks up to a bound that fits what it holds, and memory
//   grows with the bytes that arrive, never with what the size field claims
//   (a sparse file may claim 64 GB and hold none);
// - a size over the bound is not read at all; a setting, which the program
//   reads from its first characters, is read up to its bound only.
// Links are followed (a user may link a file elsewhere); what they lead to
// must pass the same test.

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace platform {

// The bounds of the stand-in's files, each well above what a real one holds.
// The hive: the whole HKEY_CURRENT_USER as hex JSON, rewritten on every change;
// real profiles hold a few MB, and a hive near this size already takes
// seconds per write.
constexpr std::size_t hive_file_limit = std::size_t{256} << 20;
// system.json: a handful of numbers.
constexpr std::size_t system_file_limit = std::size_t{1} << 20;
// settings/dump_type.txt: one number, read from the file's first bytes.
constexpr std::size_t settings_file_limit = std::size_t{4} << 10;
// A PEM file of certs/ROOT or certs/CA: a few certificates of a few KB each.
constexpr std::size_t certificate_file_limit = std::size_t{1} << 20;
// A shell link (.lnk): a few paths and texts.
constexpr std::size_t link_file_limit = std::size_t{1} << 20;

enum class own_file_read {
  ok,
  absent,       // nothing at the name, or a missing folder on the way
  not_regular,  // a folder, FIFO, device, socket (also through a link)
  too_large,    // more than the bound
  unreadable,   // no rights, or a read error
};

// Reads the whole file at `path` into `out` (emptied first). `st`, when
// given, receives the open file's status.
own_file_read read_own_file(const std::string& path, std::size_t limit, std::string& out,
                            struct stat* st = nullptr);
// The same for a file the caller opened (with O_NONBLOCK); `st` receives its
// status (fstat) before it is read.
own_file_read read_open_file(int fd, std::size_t limit, std::string& out, struct stat& st);
// Reads the first `limit` bytes of the file at `path` into `out` (emptied
// first), whatever its length; `whole` tells whether the file ended within
// them. Never too_large; the other results as read_own_file's.
own_file_read read_own_file_start(const std::string& path, std::size_t limit, std::string& out, bool& whole);
// read_own_file_start for a setting, whose name only the stand-in uses: what
// is there and is not a regular file, links followed, is set aside
// (platform/system/set_aside.h) and reads as absent.
own_file_read read_own_setting(const std::string& path, std::size_t limit, std::string& out, bool& whole);

}  // namespace platform
