#pragma once
// The command-line options of this run: one process-wide record, written once
// by main before anything reads it and only read afterwards. The record and its
// accessors are header-only, so that the installation steps read it without
// linking the front end.

#include <QString>
#include <QStringList>

namespace installer::ui {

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

// What the option walk finds: the record and the autoinstall flag, which is
// handed to the window and not part of the record.
struct parsed_options {
  option_flags flags;
  bool autoinstall = false;
};

// Walks every argument (the program path first) and compares it, whole and
// case-sensitively, with the eleven option texts in their order; unknown
// arguments are ignored. The element after "-uninstalltmp" is its folder and
// is not tested as an option.
parsed_options parse_options(const QStringList& arguments);

// The mode of the run. The first that the flags select wins, in this order,
// whatever the order of the switches on the command line.
enum class run_mode { uninstalltmp, delete_updates, uninstall, update, update_final, appx, window };
run_mode choose_mode(const option_flags& flags);

}  // namespace installer::ui
