#pragma once
// The option walk of main: the command-line switches into the record that the
// installation steps read (installer/logic/option_flags.h), and the mode of
// the run they select.

#include <QStringList>

#include "installer/logic/option_flags.h"

namespace installer::ui {

using installer::logic::get_option_flags;
using installer::logic::option_flags;
using installer::logic::set_option_flags;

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
