// The installer as users meet it after an install: the uninstall entry and the
// uninstall link run the installed copy, the autostart value and the URL
// schemes start the installed messenger, each command line started the way
// Windows starts it; and no mode removes what lies behind a link.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/process/create_process.h"
#include "platform/process/process.h"
#include "platform/system/kernel_object.h"
#include "platform/system/text.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"

namespace {

namespace fs = std::filesystem;
using e2e::files_below;
using e2e::layout;

const QString uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop";

struct started {
  bool ok = false;
  bool finished = false;
  DWORD exit_code = 0;
};

// Starts a command line as Windows starts it (CreateProcessW splits it by the
// Windows rules), and waits for its end when `timeout_ms` is not 0.
started run_command_line(const QString& command, DWORD timeout_ms) {
  std::wstring line = command.toStdWString();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  started result;
  result.ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                             &startup, &info) != FALSE;
  if (!result.ok) return result;
  if (timeout_ms != 0) {
    result.finished = WaitForSingleObject(info.hProcess, timeout_ms) == WAIT_OBJECT_0;
    if (result.finished) GetExitCodeProcess(info.hProcess, &result.exit_code);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return result;
}

// How the shell runs a link: its target, quoted, and its arguments.
QString link_command_line(const std::string& link_file) {
  const QJsonObject link = e2e::read_link(link_file);
  const QString arguments = link.value("arguments").toString();
  return '"' + link.value("target").toString() + '"' + (arguments.isEmpty() ? QString() : ' ' + arguments);
}

// The files below a folder and their content.
class e2e_user_paths : public e2e::installer_fixture {
 protected:
  void SetUp() override {
    e2e::installer_fixture::SetUp();
    at = std::make_unique<layout>(root());
  }

  e2e::run_result installer(const QStringList& args) { return e2e::run(zintra_test::installer_exe(), args, root()); }

  // The window's install ("-autoinstall"): it starts the messenger.
  void install_with_the_window() {
    auto result = installer({"-autoinstall"});
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exit_code, 0);
    ASSERT_TRUE(e2e::wait_for(e2e::messenger_semaphore_exists, 10000));
  }

  // "-appx" starts nothing: the user starts the messenger from bin.
  void install_with_appx(QProcess& messenger) {
    auto result = installer({"-appx"});
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exit_code, 0);
    ASSERT_TRUE(e2e::start_messenger(messenger, at->bin_file("zintra.exe"), root()));
  }

  void expect_uninstalled_by(const QString& command) {
    SCOPED_TRACE(command.toStdString());
    ASSERT_TRUE(command.startsWith('"' + QString::fromStdString(at->bin_file("zintrasetup.exe")).replace('/', '\\')))
        << "not the installed copy";
    const started run = run_command_line(command, 60000);
    ASSERT_TRUE(run.ok);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_FALSE(e2e::messenger_semaphore_exists());
    // The temporary copy removes the product folder once the installed copy
    // has ended, and ends itself.
    EXPECT_TRUE(e2e::wait_for([&] { return !fs::exists(fs::symlink_status(at->product)); }, 15000));
    EXPECT_TRUE(e2e::wait_for([&] { return e2e::processes_below(root()).empty(); }, 15000));
    EXPECT_FALSE(fs::exists(at->local_product));
    const auto lines = e2e::all_log_lines(root());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ok uninstalltmp"), lines.end());
    // What the hand-over leaves in the temporary folder: the installer's whole
    // copy (its deletion only requested) and the install logs, nothing else.
    const std::string installer_bytes = zintra_test::read_file(zintra_test::installer_exe().toStdString());
    int copies = 0;
    for (const auto& e : fs::directory_iterator(at->temp)) {
      const std::string name = e.path().filename().string();
      if (name == "corvane.install") continue;
      EXPECT_EQ(name.rfind("zin", 0), 0u) << name;
      EXPECT_TRUE(zintra_test::read_file(e.path().string()) == installer_bytes) << name << " is no whole copy";
      ++copies;
    }
    EXPECT_EQ(copies, 1);
  }

  std::unique_ptr<layout> at;
};

TEST_F(e2e_user_paths, the_uninstall_entry_runs_the_installed_copy_after_a_window_install) {
  install_with_the_window();
  const auto command = e2e::hive(root()).text(uninstall_key, "UninstallString");
  ASSERT_TRUE(command.has_value());
  expect_uninstalled_by(*command);
}

TEST_F(e2e_user_paths, the_uninstall_link_runs_the_installed_copy_after_a_window_install) {
  install_with_the_window();
  expect_uninstalled_by(link_command_line(at->programs + "/Zintra/Uninstall Zintra.lnk"));
}

TEST_F(e2e_user_paths, the_uninstall_link_runs_the_installed_copy_after_an_appx_install) {
  QProcess messenger;
  install_with_appx(messenger);
  expect_uninstalled_by(link_command_line(at->programs + "/Zintra/Uninstall Zintra.lnk"));
  EXPECT_TRUE(messenger.waitForFinished(5000));
}

TEST_F(e2e_user_paths, autostart_and_url_scheme_command_lines_start_the_installed_messenger) {
  install_with_the_window();
  e2e::kill_processes_below(at->bin);
  ASSERT_TRUE(e2e::wait_for([] { return !e2e::messenger_semaphore_exists(); }, 5000));
  e2e::hive h(root());
  const auto autostart = h.text("Software\\Microsoft\\Windows\\CurrentVersion\\Run", "zintra.desktop");
  const auto url = h.text("Software\\Classes\\zintra\\shell\\open\\command", "");
  ASSERT_TRUE(autostart.has_value());
  ASSERT_TRUE(url.has_value());
  // The shell puts the link's text in the place of %1.
  for (QString command : {*autostart, QString(*url).replace("%1", "zintra://chat?id=1 2")}) {
    SCOPED_TRACE(command.toStdString());
    ASSERT_TRUE(run_command_line(command, 0).ok);
    EXPECT_TRUE(e2e::wait_for(e2e::messenger_semaphore_exists, 10000));
    EXPECT_FALSE(e2e::processes_below(at->bin).empty());
    e2e::kill_processes_below(at->bin);
    ASSERT_TRUE(e2e::wait_for([] { return !e2e::messenger_semaphore_exists(); }, 5000));
  }
}

TEST_F(e2e_user_paths, a_final_update_from_the_temporary_copy_ends_with_the_messenger_running_from_bin) {
  install_with_the_window();
  // The copy the hand-over makes: the installer's bytes in the temporary folder.
  const std::string copy = at->temp + "/zin1A2B.tmp";
  fs::create_directories(at->temp);
  fs::copy_file(zintra_test::installer_exe().toStdString(), copy);
  fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add);
  zintra_test::write_file(at->updates + "/23.2.0.48119/zintra.exe", "downloaded");
  const started run = run_command_line('"' + QString::fromStdString(copy).replace('/', '\\') + "\" -update_final", 60000);
  ASSERT_TRUE(run.ok);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_TRUE(e2e::wait_for(e2e::messenger_semaphore_exists, 10000));
  EXPECT_FALSE(e2e::processes_below(at->bin).empty());
  EXPECT_TRUE(e2e::wait_for([&] { return !fs::exists(at->updates); }, 10000));
  EXPECT_TRUE(zintra_test::read_file(at->bin_file("zintrasetup.exe")) ==
              zintra_test::read_file(zintra_test::installer_exe().toStdString()));
}

TEST_F(e2e_user_paths, an_update_while_the_messenger_runs_leaves_it_running_from_bin) {
  install_with_the_window();
  const std::vector<int> before = e2e::processes_below(at->bin);
  ASSERT_FALSE(before.empty());
  auto result = installer({"-update"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(e2e::processes_below(at->bin), before);
  EXPECT_TRUE(e2e::messenger_semaphore_exists());
  EXPECT_TRUE(fs::is_regular_file(at->updates + "/23.2.0.48119/zintra.exe"));
}

// The product's folders as links to a folder elsewhere that holds the user's
// files: no mode changes or removes those files, and a removal takes only the
// link.
TEST_F(e2e_user_paths, no_mode_removes_the_users_files_behind_a_product_folder_link) {
  const std::string outside = root() + "/elsewhere";
  struct place {
    const char* name;
    std::string link;
  };
  const place places[] = {
      {"product folder", at->product},
      {"local product folder", at->local_product},
      {"install folder", at->install},
  };
  const QStringList modes[] = {{"-uninstall"}, {"-appx"}, {"-update"}, {"-autoinstall"}};
  for (const place& p : places) {
    for (const QStringList& mode : modes) {
      SCOPED_TRACE(std::string(p.name) + " " + mode.join(' ').toStdString());
      e2e::kill_processes_below(root());
      fs::remove_all(root() + "/AppData");
      fs::remove_all(root() + "/registry");
      fs::remove_all(outside);
      zintra_test::write_file(outside + "/keep.txt", "keep");
      zintra_test::write_file(outside + "/bin/plugins/theirs.dll", "the user's plugin");
      zintra_test::write_file(outside + "/deep/er/data.bin", std::string(1000, 'd'));
      const auto before = files_below(outside);
      fs::create_directories(fs::path(p.link).parent_path());
      fs::create_directory_symlink(outside, p.link);

      auto result = installer(mode);
      ASSERT_TRUE(result.finished);
      EXPECT_EQ(result.exit_code, 0);
      // Temporary copies and a started messenger end or are ended first.
      e2e::wait_for([&] { return e2e::processes_below(at->temp).empty(); }, 10000);
      e2e::kill_processes_below(root());
      // The exit path removes the install folder and the uninstall the product
      // folders, each only as the link; an install writes through the link.
      const bool link_removed = p.link == at->install || mode.contains("-uninstall");
      EXPECT_EQ(fs::exists(fs::symlink_status(p.link)), !link_removed);
      EXPECT_EQ(fs::is_symlink(p.link), !link_removed);
      const auto after = files_below(outside);
      for (const auto& [file, content] : before) {
        auto found = after.find(file);
        ASSERT_NE(found, after.end()) << file;
        EXPECT_TRUE(found->second == content) << file << " changed";
      }
    }
  }
}

}  // namespace
