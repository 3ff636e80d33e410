#pragma once
// The command-line options of this run: one process-wide record that main
// fills once, from the option walk of installer/ui/option_flags.h, before
// anything reads it; the installation steps only read it.

#include <QString>

namespace installer::logic {

struct option_flags {
  bool uninstall = false;       // "-uninstall"
  bool appx = false;            // "-appx"
  bool uninstalltmp = false;    // "-uninstalltmp"
  bool update = false;          // "-update"
  bool update_final = false;    // "-update_final"
  bool delete_updates = false;  // "-delete_updates"
  bool autoupdate = false;      // "-autoupdate" (recorded only)
  bool nolaunch = false;        // "-nolaunch" (recorded only)
  bool installsilent = false;   // "-installsilent" (recorded only)
  bool startup = false;         // "-startup"
  QString uninstall_folder;     // the argument after "-uninstalltmp"
};

namespace detail {
inline option_flags process_option_flags;
}

// The process-wide record, for reading.
inline const option_flags& get_option_flags() { return detail::process_option_flags; }
// Copies the ten flags and the folder text into the process-wide record.
inline void set_option_flags(const option_flags& flags) { detail::process_option_flags = flags; }

}  // namespace installer::logic
