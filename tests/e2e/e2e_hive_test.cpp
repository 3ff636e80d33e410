// The installer executable on profiles that are not fresh: a damaged or
// unusual hive, a hive whose lock a stopped process holds, links planted at
// the names of temporary files, and a profile root that others can write.

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"
#include "tests/support/stopped_lock_holder.h"

namespace {

namespace fs = std::filesystem;

std::string repeated(const std::string& part, std::size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Another program's key and values, as it wrote them.
const std::string theirs =
    R"("Vendor": {"values":{"Path":{"type":"REG_SZ","data":"43003a000000"}},"keys":{"Sub":{"values":{},"keys":{}}}})";
const std::string valid_hive = "{\"keys\":{" + theirs + R"(,"Software":{"keys":{}}}})";

class e2e_hive : public e2e::installer_fixture {
 protected:
  static e2e::run_result update_final(const std::string& profile, int timeout_ms = 60000) {
    return e2e::run(zintra_test::installer_exe(), {"-update_final"}, profile, {}, timeout_ms);
  }

  static bool installed_path_recorded(const std::string& profile) {
    return e2e::hive(profile).value("Software\\zintra.desktop", "path").has_value();
  }
};

struct damage {
  const char* name;
  std::string text;  // the hive file's content; empty for another kind
  mode_t kind = S_IFREG;  // a folder, or a socket
};

TEST_F(e2e_hive, a_damaged_hive_is_kept_aside_and_the_install_goes_on) {
  const damage cases[] = {
      {"truncated", valid_hive.substr(0, valid_hive.size() - 9)},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\xff garbage", 20)},
      {"empty", ""},
      {"a JSON array", "[{\"keys\":{}}]"},
      {"keys as an array", "{\"keys\":[]}"},
      {"100 MB of blanks", std::string(100 * 1024 * 1024, ' ')},
      {"a folder", "", S_IFDIR},
      {"a socket", "", S_IFSOCK},
      {"two million opening brackets", std::string(2'000'000, '[')},
      {"300,000 nested keys", "{\"keys\":" + repeated("{\"keys\":{\"a\":", 300'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string profile = case_root(c.name);
    const std::string hive_file = profile + "/registry/HKCU.json";
    if (c.kind == S_IFDIR) {
      fs::create_directories(hive_file + "/inside");
    } else if (c.kind == S_IFSOCK) {
      fs::create_directories(profile + "/registry");
      ASSERT_EQ(::mknod(hive_file.c_str(), S_IFSOCK | 0644, 0), 0);
    } else {
      zintra_test::write_file(hive_file, c.text);
    }

    auto result = update_final(profile);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(installed_path_recorded(profile));
    if (c.kind == S_IFDIR) {
      EXPECT_TRUE(fs::is_directory(hive_file + ".broken/inside"));
    } else if (c.kind == S_IFSOCK) {
      EXPECT_TRUE(fs::is_socket(fs::symlink_status(hive_file + ".broken")));
    } else {
      EXPECT_EQ(fs::file_size(hive_file + ".broken"), c.text.size());
      EXPECT_TRUE(zintra_test::read_file(hive_file + ".broken") == c.text);
    }
    // A second run finds the fresh hive and sets nothing aside.
    result = update_final(profile);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(fs::exists(hive_file + ".broken.1"));
    e2e::kill_processes_below(profile);
  }
}

TEST_F(e2e_hive, another_programs_keys_and_values_the_installer_cannot_read_stay) {
  // Values of wrong types and odd lengths among the other program's own.
  const std::string odd_values =
      R"("odd": {"type":"REG_SZ","data":"41004"}, "unknown": {"type":"REG_FULL_RESOURCE_DESCRIPTOR","data":"0001"},)"
      R"( "number": {"type":"REG_SZ","data":7}, "list": ["REG_SZ","4100"], "text": "plain")";
  const std::string hive_text = "{\"keys\":{" + theirs + R"(,"Software":{"keys":{"Other":{"values":{)" +
                                odd_values + R"(},"keys":{}}}}}})";
  const std::string profile = case_root("valid");
  zintra_test::write_file(profile + "/registry/HKCU.json", hive_text);

  auto result = update_final(profile);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(installed_path_recorded(profile));
  const std::string after = zintra_test::read_file(profile + "/registry/HKCU.json");
  EXPECT_NE(after.find(theirs), std::string::npos) << after;
  EXPECT_NE(after.find(odd_values), std::string::npos) << after;
  EXPECT_FALSE(fs::exists(profile + "/registry/HKCU.json.broken"));
}

TEST_F(e2e_hive, a_stopped_process_holding_the_hives_lock_fails_the_registry_step) {
  fs::create_directories(path("registry"));
  const std::string lock_file = path("registry/HKCU.lock");
  zintra_test::write_file(lock_file, "");
  zintra_test::stopped_lock_holder holder(lock_file);
  ASSERT_TRUE(holder.holds());

  // The lock's wait is bounded (5 s) and later changes do not wait again: the
  // run ends well within this limit, with the code of a key it could not create.
  auto result = update_final(root(), 30000);
  const bool uninstall_finished = e2e::run(zintra_test::installer_exe(), {"-uninstall"}, root(), {}, 30000).finished;
  holder.end();
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 10);
  EXPECT_FALSE(installed_path_recorded(root()));
  EXPECT_TRUE(uninstall_finished);

  // With the holder gone, the install goes through.
  e2e::kill_processes_below(root());
  result = update_final(root());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(installed_path_recorded(root()));
}

TEST_F(e2e_hive, links_at_the_names_of_temporary_files_are_not_written_through) {
  const std::string outside = path("outside.txt");
  zintra_test::write_file(outside, "untouched");
  const e2e::layout at(root());
  for (const std::string& temp : {root() + "/registry/HKCU.json.tmp", at.desktop + "/Zintra.lnk.saving"}) {
    fs::create_directories(fs::path(temp).parent_path());
    fs::create_symlink(outside, temp);
  }
  auto result = update_final(root());
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(zintra_test::read_file(outside), "untouched");
  EXPECT_TRUE(installed_path_recorded(root()));
  EXPECT_FALSE(e2e::read_link(at.desktop + "/Zintra.lnk").isEmpty());
}

// Every entry below a folder with its size and time, to see that nothing changed.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    out[entry.path().string()] = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec) + " " +
                                 std::to_string(st.st_mode);
  }
  return out;
}

TEST_F(e2e_hive, a_profile_root_that_others_can_write_is_refused) {
  struct planted {
    const char* name;
    const char* open_folder;  // made writable for everyone, relative to the root ("" the root itself)
  };
  const planted cases[] = {{"the root", ""}, {"the bin folder", "/AppData/Roaming/Zintra/bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string profile = case_root(std::string("planted ") + c.name);
    const e2e::layout at(profile);
    zintra_test::write_file(at.bin_file("zintra.exe"), "another user's program");
    ::chmod((profile + c.open_folder).c_str(), 0777);
    const auto before = snapshot(profile);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZINTRA_PROFILE_ROOT", QString::fromStdString(profile));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(zintra_test::installer_exe(), {"-update_final"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const std::string errors = process.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("refusing the profile root"), std::string::npos) << errors;
    EXPECT_NE(errors.find("writable by other users"), std::string::npos) << errors;
    EXPECT_EQ(snapshot(profile), before);
  }
}

}  // namespace
