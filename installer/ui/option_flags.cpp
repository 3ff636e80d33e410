/*
 * Turns the command line into flags, then the flags into one mode. Parsing accepts contradictory
 * switches side by side; choose_mode settles the conflict by its order of tests.
 */
#include "installer/ui/option_flags.h"

namespace installer::ui {

parsed_options parse_options(const QStringList& arguments) {
  parsed_options parsed;
  option_flags& f = parsed.flags;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == "-uninstalltmp") {
      f.uninstalltmp = true;
      if (i + 1 >= arguments.size()) break;
      // Advancing i here consumes the folder: in "-uninstalltmp -update" the second text becomes
      // the folder and update stays false.
      f.uninstall_folder = arguments[++i];
    } else if (argument == "-uninstall") {
      f.uninstall = true;
    } else if (argument == "-appx") {
      f.appx = true;
    } else if (argument == "-update") {
      f.update = true;
    } else if (argument == "-autoupdate") {
      f.autoupdate = true;
    } else if (argument == "-update_final") {
      f.update_final = true;
    } else if (argument == "-delete_updates") {
      f.delete_updates = true;
    } else if (argument == "-nolaunch") {
      f.nolaunch = true;
    } else if (argument == "-autoinstall") {
      parsed.autoinstall = true;
    } else if (argument == "-installsilent") {
      f.installsilent = true;
    } else if (argument == "-startup") {
      f.startup = true;
    }
  }
  return parsed;
}

// With both "-appx" and "-update" given, the update test comes first and wins. The flags nolaunch,
// autoupdate, installsilent and startup are not tested, so alone they lead to the window mode.
run_mode choose_mode(const option_flags& flags) {
  if (flags.uninstalltmp) return run_mode::uninstalltmp;
  if (flags.delete_updates) return run_mode::delete_updates;
  if (flags.uninstall) return run_mode::uninstall;
  if (flags.update) return run_mode::update;
  if (flags.update_final) return run_mode::update_final;
  if (flags.appx) return run_mode::appx;
  return run_mode::window;
}

}  // namespace installer::ui
