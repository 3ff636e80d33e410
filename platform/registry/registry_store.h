#pragma once
// The hive file of the current profile root, registry/HKCU.json, shared by
// the stand-in's processes:
// - Reads parse the file only when it is not the one read last (device, inode,
//   size and times), so a chain of calls parses a large hive once.
// - Changes are made under an exclusive flock of registry/HKCU.lock. A change
//   that is kept for later (a key handle's, written at its RegCloseKey or
//   RegFlushKey) keeps the lock until it is written, so no other process
//   writes in between and none loses a write. The file is rewritten whole
//   through a temporary file, a flush and a rename (platform/system/replace_file.h).
//   Fault injection: "HiveWrite" (subject: the hive's path) fails a write as
//   a full disk would.
// - Waiting for the lock ends after lock_wait_limit with ERROR_LOCK_VIOLATION;
//   after such a wait the process tries once per call, without waiting,
//   until it gets the lock again.
// - A hive that does not parse, or is not a hive (a folder, a FIFO, a socket,
//   a JSON array, a file over the bound of 256 MiB, which is not read, ...),
//   is set aside as HKCU.json.broken (HKCU.json.broken.1, .2, ... when that
//   exists; platform/system/set_aside.h) on the first access, under the lock,
//   and a fresh profile's hive takes its place.

#include <chrono>
#include <functional>
#include <string>

#include "platform/registry/registry_hive.h"
#include "platform/system/windows_types.h"

namespace platform::registry {

constexpr std::chrono::milliseconds lock_wait_limit{5000};

// The hive file of the current profile root (<root>/registry/HKCU.json).
std::string hive_path();

// Runs `look` on the current hive and returns its result, or the error that
// kept the hive from being read (ERROR_LOCK_VIOLATION, ERROR_ACCESS_DENIED).
LONG read(const std::function<LONG(hive& h)>& look);
// Runs `change` on the hive under the lock. When it returns ERROR_SUCCESS and
// sets `changed`, the hive is written now, or with `later` at the next flush.
// Returns change's result, ERROR_LOCK_VIOLATION for a busy hive, or the
// error of a hive that cannot be locked or written: ERROR_DISK_FULL for a
// full disk or quota, ERROR_ACCESS_DENIED for a folder that cannot be written
// or a read-only hive file (no write bits, or none for this user: it is not
// replaced though its folder would allow it), ERROR_WRITE_FAULT for anything else.
//
// A write that fails drops what it held (the hive is read afresh), so the
// process never sees values that the file lacks. When it held changes kept
// for later, whose calls had succeeded, the failure is also kept: the next
// flush with `report_lost` returns it.
LONG modify(const std::function<LONG(hive& h, bool& changed)>& change, bool later);
// Writes the changes kept for later, if any, and returns the write's error.
// With `report_lost` (RegFlushKey), an earlier lost write is reported too,
// once; without it (RegCloseKey) a failure is kept for that report.
LONG flush(bool report_lost);

}  // namespace platform::registry
