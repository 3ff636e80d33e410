#pragma once
// The install log: one file per run, "<temp>\corvane.install\YYYYMMDD_HHMMSS.log",
// named after the local time of its first use. Every line is appended by
// opening, writing and closing the file, and ends in CR LF. A final write
// stops every later one. Written from the main thread only.

#include <string>

namespace installer::logic {

class install_log {
 public:
  // Finds or creates the log folder and starts the file (appending when a run
  // of the same second already started it). Throws std::runtime_error when
  // the folder cannot be found or created.
  install_log();

  // Appends `text` and a line end; after a final write, nothing more is written.
  void write_log(const std::string& text, bool final = false);
  // Appends `text` only when `code` differs from the code of the previous
  // call; the code is remembered even when the log is closed.
  void write_log_once(const std::string& text, int code);

  // The log file's path (UTF-8); empty for a log that could not be set up.
  const std::string& path() const { return path_; }
  int last_code() const { return last_code_; }
  bool closed() const { return closed_; }

 private:
  struct without_file {};
  explicit install_log(without_file);
  friend install_log& get_install_log();

  std::string path_;
  int last_code_ = -1;
  bool closed_ = false;
};

// The process-wide log, set up on first use (thread-safe). While it cannot be
// set up, the run goes on without a log: the returned stand-in writes nothing,
// and a later call tries the set-up again.
install_log& get_install_log();

}  // namespace installer::logic
