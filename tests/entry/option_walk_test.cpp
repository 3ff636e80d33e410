// The option walk and the mode it selects, for command lines as callers write them.

#include <gtest/gtest.h>

#include <QStringList>

#include "installer/ui/option_flags.h"

namespace {

using installer::ui::choose_mode;
using installer::ui::parse_options;
using installer::ui::run_mode;

// Stands first in each list, where a real command line has the path of the executable.
const char* const program = "C:\\Users\\u\\AppData\\Local\\Temp\\zintrasetup.exe";

// When several options are given, a fixed rank decides and not their order. The winner is often
// the last one written, but "-update_final" followed by "-appx" still gives update_final.
TEST(option_walk, command_lines_and_their_modes) {
  const struct {
    QStringList arguments;  // after the program path
    run_mode mode;
    // Stays empty unless an argument follows "-uninstalltmp". That argument is taken as the folder
    // even if it looks like an option, as in the row with "-update".
    QString folder;
  } cases[] = {
      {{}, run_mode::window, ""},
      {{"-Uninstall"}, run_mode::window, ""},  // case-sensitive
      {{"-UPDATE"}, run_mode::window, ""},
      {{"-nolaunch", "-autoupdate", "-installsilent"}, run_mode::window, ""},
      {{"-send_dump"}, run_mode::window, ""},  // not an option of the walk
      {{"-uninstalltmp"}, run_mode::uninstalltmp, ""},
      {{"-uninstalltmp", ""}, run_mode::uninstalltmp, ""},
      {{"-uninstalltmp", "C:\\p\\Zintra"}, run_mode::uninstalltmp, "C:\\p\\Zintra"},
      {{"-uninstalltmp", "-update"}, run_mode::uninstalltmp, "-update"},
      {{"-update", "-uninstall"}, run_mode::uninstall, ""},
      {{"-appx", "-update"}, run_mode::update, ""},
      {{"-update_final", "-uninstall", "-delete_updates"}, run_mode::delete_updates, ""},
      {{"-delete_updates", "-uninstalltmp", "x"}, run_mode::uninstalltmp, "x"},
      {{"-update_final", "-appx"}, run_mode::update_final, ""},
      {{"-appx", "-autoinstall"}, run_mode::appx, ""},
      {{"-uninstall", "-uninstall"}, run_mode::uninstall, ""},
  };
  for (const auto& c : cases) {
    QStringList arguments{program};
    arguments += c.arguments;
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const auto parsed = parse_options(arguments);
    // choose_mode sees only the flags. The autoinstall mark lies beside them in the parse result,
    // so it cannot affect the mode.
    EXPECT_EQ(choose_mode(parsed.flags), c.mode);
    EXPECT_EQ(parsed.flags.uninstall_folder, c.folder);
  }
}

// Several texts contain one another: "-update" begins "-update_final", and "-autoupdate" ends in
// "update". A comparison by prefix or by part would set two flags at once.
TEST(option_walk, each_text_sets_its_own_flag_only) {
  auto flags = [](const char* text) { return parse_options({program, text}); };
  EXPECT_TRUE(flags("-startup").flags.startup);
  EXPECT_TRUE(flags("-autoinstall").autoinstall);
  EXPECT_FALSE(flags("-autoinstall").flags.startup);
  EXPECT_TRUE(flags("-autoupdate").flags.autoupdate);
  EXPECT_FALSE(flags("-autoupdate").flags.update);
  EXPECT_TRUE(flags("-update_final").flags.update_final);
  EXPECT_FALSE(flags("-update_final").flags.update);
  EXPECT_TRUE(flags("-installsilent").flags.installsilent);
  EXPECT_TRUE(flags("-nolaunch").flags.nolaunch);

  // The folder after "-uninstalltmp" is not tested as an option.
  const auto folder_named_like_a_switch = parse_options({program, "-uninstalltmp", "-startup", "-appx"});
  EXPECT_FALSE(folder_named_like_a_switch.flags.startup);
  // The walk goes on after the folder it has skipped, so later options still count.
  EXPECT_TRUE(folder_named_like_a_switch.flags.appx);
}

// The flags are shared by the whole process: set_option_flags replaces them all, and
// get_option_flags reads them from anywhere.
TEST(option_walk, the_record_is_copied_whole_into_the_process) {
  auto parsed = parse_options({program, "-uninstalltmp", "F", "-startup", "-appx"});
  installer::ui::set_option_flags(parsed.flags);
  const auto& flags = installer::ui::get_option_flags();
  EXPECT_TRUE(flags.uninstalltmp && flags.startup && flags.appx);
  EXPECT_EQ(flags.uninstall_folder, "F");
  // Puts the defaults back, so that tests running later in this process do not see these options.
  installer::ui::set_option_flags({});
  EXPECT_FALSE(installer::ui::get_option_flags().appx);
}

}  // namespace
