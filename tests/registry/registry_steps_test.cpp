// The install, removal and update-version steps against a fresh hive: every
// value read back byte for byte, and every failure code through injection.

#include <gtest/gtest.h>

#include <QString>

#include <csignal>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "installer/logic/paths.h"
#include "installer/logic/registry_steps.h"
#include "platform/system/fault_injection.h"
#include "tests/registry/hive_support.h"
#include "tests/registry/steps_fixture.h"

namespace {

using namespace installer::logic;

const char* const product_key = "Software\\zintra.desktop";
const char* const entry_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop";
const char* const run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The path is taken by value because replace() changes the text in place. The registry texts are
// expected with backslashes, so C:/a/b is compared as C:\a\b.
QString backslashed(QString path) { return path.replace('/', '\\'); }

class registry_steps : public zintra_test::steps_fixture {
 protected:
  // Returns the names in the order the registry enumerates them, which lets a test check order as
  // well as presence. A key that can't be opened gives an empty list, the same as a key without
  // values.
  std::vector<std::wstring> value_names(const wchar_t* key_path) const {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      // Set again on every pass, because the call replaces the buffer's size with the length of
      // the name it found. A stale short length would make the next longer name fail and end the
      // loop early.
      DWORD length = 256;
      if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
  }
};

TEST_F(registry_steps, install_writes_every_value_as_windows_stores_it) {
  // The key constants above spell this name out, so a different product name should stop the test
  // here and not show up as a row of missing values.
  ASSERT_EQ(get_product_key_name(), "zintra.desktop");
  const installer::error result = write_install_registry();
  ASSERT_TRUE(result.is_ok()) << result.text().toStdString();

  const QString exe = backslashed(get_product_exe_path());
  const QString tag = get_product_key_name();
  EXPECT_EQ(hex(product_key, "path"), text_hex(exe));
  EXPECT_EQ(hex(product_key, "referer"), text_hex(tag));
  EXPECT_EQ(hex(product_key, "referer_first"), text_hex(tag));
  EXPECT_EQ(zintra_test::stored_type(hive(), product_key, "path"), "REG_SZ");
  // The path is quoted so that a folder with blanks still reads as one program name before the
  // /startup argument.
  EXPECT_EQ(hex(run_key, "zintra.desktop"), text_hex('"' + exe + "\" /startup"));

  for (const char* scheme : {"zintra", "pelmar"}) {
    SCOPED_TRACE(scheme);
    const std::string cls = std::string("Software\\Classes\\") + scheme;
    // One side has to be a std::string: two const char* would be compared by address, not by their
    // letters.
    const QString display = scheme == std::string("zintra") ? "Zintra Link" : "Pelmar Link";
    EXPECT_EQ(hex(cls, ""), text_hex("URL:" + display));
    // "0000" is an empty text with its terminating zero. A missing value would give "", so this
    // check also proves that the marker was written.
    EXPECT_EQ(hex(cls, "URL Protocol"), "0000");
    EXPECT_EQ(hex(cls + "\\DefaultIcon", ""), text_hex(exe));
    EXPECT_EQ(hex(cls + "\\shell\\open\\command", ""), text_hex('"' + exe + "\" -urlcommand \"%1\""));
  }

  const QString help = "https://zintra.example/help";
  EXPECT_EQ(hex(entry_key, "DisplayName"), text_hex("Zintra (version 23.2.0.48119)"));
  EXPECT_EQ(hex(entry_key, "DisplayIcon"), text_hex('"' + exe + '"'));
  EXPECT_EQ(hex(entry_key, "DisplayVersion"), text_hex("23.2.0.48119"));
  // The version 23.2.0.48119 is split at its dots, and the parts are stored as texts: "23", "2"
  // and "0". NoModify and NoRepair below are numbers instead, four bytes with the lowest first.
  EXPECT_EQ(hex(entry_key, "VersionMajor"), text_hex("23"));
  EXPECT_EQ(hex(entry_key, "VersionMinor"), text_hex("2"));
  EXPECT_EQ(hex(entry_key, "VersionPatch"), text_hex("0"));
  EXPECT_EQ(hex(entry_key, "Publisher"), text_hex("Borvik LLC"));
  EXPECT_EQ(hex(entry_key, "InstallLocation"), text_hex(backslashed(get_bin_folder())));
  EXPECT_EQ(hex(entry_key, "UninstallString"), text_hex('"' + backslashed(get_installer_exe_path()) + "\" -uninstall"));
  EXPECT_EQ(hex(entry_key, "NoModify"), "01000000");
  EXPECT_EQ(hex(entry_key, "NoRepair"), "01000000");
  EXPECT_EQ(zintra_test::stored_type(hive(), entry_key, "NoRepair"), "REG_DWORD");
  for (const char* name : {"HelpLink", "URLInfoAbout", "URLUpdateInfo"}) EXPECT_EQ(hex(entry_key, name), text_hex(help));

  // The whole list is compared in enumeration order, so an extra value, a missing one or a changed
  // order of writing fails the test.
  const std::vector<std::wstring> order = {L"DisplayName",     L"DisplayIcon",   L"DisplayVersion", L"VersionMajor",
                                           L"VersionMinor",    L"VersionPatch",  L"Publisher",      L"InstallLocation",
                                           L"UninstallString", L"NoModify",      L"NoRepair",       L"HelpLink",
                                           L"URLInfoAbout",    L"URLUpdateInfo"};
  EXPECT_EQ(value_names(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop"), order);
}

// The full entry has 14 values; without the three links 11 remain. The empty hex means that
// HelpLink is absent, since a stored empty text would read "0000".
TEST_F(registry_steps, without_a_help_url_the_entry_has_no_links_and_succeeds) {
  use_config_with("\"installer_help\": \"zintra.example/help\"", "\"installer_help\": \"\"");
  ASSERT_TRUE(write_install_registry().is_ok());
  EXPECT_EQ(value_names(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop").size(), 11u);
  EXPECT_EQ(hex(entry_key, "HelpLink"), "");
}

TEST_F(registry_steps, only_complete_scheme_pairs_are_registered) {
  // The list is read as scheme and display name in turn: "zintra" with "Zintra Link", an empty
  // scheme with "Nameless", and "pelmar" with no name after it. Only the first pair is complete.
  use_config_with("\"zintra,Zintra Link,pelmar,Pelmar Link\"", "\"zintra,Zintra Link,,Nameless,pelmar\"");
  ASSERT_TRUE(write_install_registry().is_ok());
  EXPECT_TRUE(key_exists(L"Software\\Classes\\zintra\\shell\\open\\command"));
  EXPECT_FALSE(key_exists(L"Software\\Classes\\pelmar"));
  // The empty scheme names no class: Software\Classes itself stays untouched.
  EXPECT_FALSE(key_exists(L"Software\\Classes\\shell"));
  EXPECT_EQ(hex("Software\\Classes", ""), "");
}

// One injected failure: `call` is the registry function to fail and `subject` the key or value it
// is failed for, here with an optional "#n" suffix that only the install test understands. `code`
// and `text` are what the step must report.
struct failure_case {
  const char* what;
  const char* call;
  const char* subject;
  int code;
  const char* text;
};

// The code follows the kind of call that failed: 7 for opening a key, 10 for creating one, 8 for
// setting a value. The text tells which key or value it was. The cases share one hive, so later
// ones meet keys that earlier ones created.
TEST_F(registry_steps, each_failure_of_the_install_step_has_its_code_and_text) {
  const failure_case cases[] = {
      {"Software", "RegOpenKeyExW", "Software", 7, "open registry key: Software"},
      {"product key", "RegCreateKeyExW", "Software\\zintra.desktop", 10, "create registry key: zintra.desktop"},
      {"path", "RegSetValueExW", "Software\\zintra.desktop\\path", 8,
       "set registry value: Software\\zintra.desktoppath"},
      {"CurrentVersion", "RegOpenKeyExW", "Software\\Microsoft\\Windows\\CurrentVersion", 7,
       "open registry key: Software\\Microsoft\\Windows\\CurrentVersion"},
      {"Uninstall", "RegCreateKeyExW", "CurrentVersion\\Uninstall#1", 10,
       "create registry key: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
      {"entry", "RegCreateKeyExW", "Uninstall\\zintra.desktop", 10,
       "create registry key: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop"},
      {"one entry value", "RegSetValueExW", "Uninstall\\zintra.desktop\\Publisher", 8,
       "set registry value: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop\\..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the failures would pile up: the "Software" failure of the first case would
    // still be armed and answer for the cases after it.
    platform::fault::clear();
    std::string subject = c.subject;
    int count = -1;
    // "CurrentVersion\\Uninstall#1" becomes the subject "CurrentVersion\\Uninstall" with a count
    // of 1. The number is read before resize() cuts it off. A subject without "#" keeps the count
    // at -1.
    if (auto hash = subject.find('#'); hash != std::string::npos) {
      count = std::stoi(subject.substr(hash + 1));
      subject.resize(hash);
    }
    platform::fault::arm(c.call, subject, count);
    const installer::error result = write_install_registry();
    EXPECT_EQ(result.code(), c.code);
    EXPECT_EQ(result.text().toStdString(), c.text);
  }
}

// A failed value does not stop the entry: values before Publisher and after it are written, up to
// URLUpdateInfo, the last one. The step still ends with code 8, so an error here does not mean
// that nothing was stored.
TEST_F(registry_steps, a_failed_entry_value_leaves_the_others_written) {
  platform::fault::arm("RegSetValueExW", "Uninstall\\zintra.desktop\\Publisher");
  EXPECT_EQ(write_install_registry().code(), 8);
  EXPECT_EQ(hex(entry_key, "Publisher"), "");
  EXPECT_EQ(hex(entry_key, "DisplayName"), text_hex("Zintra (version 23.2.0.48119)"));
  EXPECT_EQ(hex(entry_key, "URLUpdateInfo"), text_hex("https://zintra.example/help"));
}

// Three failures are armed together and the install still succeeds. The checks on the hive are
// needed to show that the failures really struck, because the result alone would look the same
// without them.
TEST_F(registry_steps, autostart_referrer_and_scheme_failures_are_not_reported) {
  platform::fault::arm("RegOpenKeyExW", "CurrentVersion\\Run");
  platform::fault::arm("RegSetValueExW", "zintra.desktop\\referer");
  platform::fault::arm("RegCreateKeyExW", "Software\\Classes");
  EXPECT_TRUE(write_install_registry().is_ok());
  EXPECT_EQ(hex(run_key, "zintra.desktop"), "");
  EXPECT_EQ(hex(product_key, "referer"), "");
  EXPECT_FALSE(key_exists(L"Software\\Classes\\zintra"));
}

// Called directly, write_autostart does report its failures, with the usual codes 7 and 8. It is
// the install step that drops them.
TEST_F(registry_steps, each_failure_of_the_autostart_write_has_its_code_and_text) {
  const failure_case cases[] = {
      {"Run key", "RegOpenKeyExW", "CurrentVersion\\Run", 7,
       "open registry key: Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {"value", "RegSetValueExW", "CurrentVersion\\Run\\zintra.desktop", 8,
       "set registry value: Software\\Microsoft\\Windows\\CurrentVersion\\Run zintra.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::fault::clear();
    platform::fault::arm(c.call, c.subject);
    const installer::error result = write_autostart("C:\\x\\zintra.exe");
    EXPECT_EQ(result.code(), c.code);
    EXPECT_EQ(result.text().toStdString(), c.text);
  }
  // The last case left a failure armed on the value; it has to go before the same call can
  // succeed.
  platform::fault::clear();
  EXPECT_TRUE(write_autostart("C:\\x\\zintra.exe").is_ok());
  EXPECT_EQ(hex(run_key, "zintra.desktop"), text_hex("\"C:\\x\\zintra.exe\" /startup"));
}

// A hive that cannot be written (a full disk: "HiveWrite" fails every write)
// fails each step with the code and text of the write that its values needed,
// and none of them is left behind, in the file or in this process.
TEST_F(registry_steps, a_hive_that_cannot_be_written_fails_each_step_with_its_write) {
  struct hive_case {
    const char* what;
    installer::error (*step)();
    int code;
    const char* text;
    const char* key;
    const char* value;
  };
  const hive_case cases[] = {
      {"install", write_install_registry, 8, "set registry value: Software\\zintra.desktoppath", product_key, "path"},
      {"update version", write_update_version, 8, "set registry value: Software\\zintra.desktop update_version",
       product_key, "update_version"},
      {"uninstall entry", write_uninstall_entry, 8,
       "set registry value: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop\\...",
       entry_key, "DisplayName"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::fault::clear();
    platform::fault::arm("HiveWrite");
    const installer::error result = c.step();
    EXPECT_EQ(result.code(), c.code);
    EXPECT_EQ(result.text().toStdString(), c.text);
    platform::fault::clear();
    EXPECT_EQ(hex(c.key, c.value), "");
    const std::wstring key = QString(c.key).toStdWString();
    const std::wstring value = QString(c.value).toStdWString();
    HKEY seen = nullptr;
    const bool in_memory = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &seen) == ERROR_SUCCESS &&
                           RegQueryValueExW(seen, value.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    if (seen) RegCloseKey(seen);
    EXPECT_FALSE(in_memory);
  }
}

// What a step wrote is in the file when it returns: a kill right then loses
// nothing.
TEST_F(registry_steps, a_kill_right_after_a_step_keeps_its_values) {
  struct kill_case {
    const char* what;
    installer::error (*step)();
    const char* key;
    std::vector<const char*> values;
  };
  const kill_case cases[] = {
      {"install", write_install_registry, entry_key, {"DisplayName", "UninstallString", "URLUpdateInfo"}},
      {"install", write_install_registry, "Software\\Classes\\pelmar\\DefaultIcon", {""}},
      {"install", write_install_registry, product_key, {"path", "referer", "referer_first"}},
      {"install", write_install_registry, run_key, {"zintra.desktop"}},
      {"update version", write_update_version, product_key, {"update_version"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(remove_registry().is_ok());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.step().is_ok()) ::raise(SIGKILL);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    for (const char* value : c.values) EXPECT_NE(hex(c.key, value), "") << value;
  }
}

// Run is shared with other programs, so only the product's value is taken out and the key stays.
// Of the two registered schemes just "zintra" is removed; "pelmar" keeps its class down to the
// command key.
TEST_F(registry_steps, remove_takes_the_entries_and_the_own_class_only) {
  ASSERT_TRUE(write_install_registry().is_ok());
  // Adds one more value to the product key, so the removal is tried on a key that holds more than
  // the install step wrote.
  ASSERT_TRUE(write_update_version().is_ok());
  EXPECT_TRUE(remove_registry().is_ok());
  EXPECT_FALSE(key_exists(L"Software\\zintra.desktop"));
  EXPECT_FALSE(key_exists(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop"));
  EXPECT_TRUE(key_exists(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
  EXPECT_EQ(hex(run_key, "zintra.desktop"), "");
  EXPECT_FALSE(key_exists(L"Software\\Classes\\zintra"));
  EXPECT_TRUE(key_exists(L"Software\\Classes\\pelmar\\shell\\open\\command"));
  // A second removal finds nothing and still succeeds.
  EXPECT_TRUE(remove_registry().is_ok());
}

TEST_F(registry_steps, update_version_goes_to_the_product_key_or_the_old_one) {
  ASSERT_TRUE(write_update_version().is_ok());
  EXPECT_EQ(hex(product_key, "update_version"), text_hex("23.2.0.48119"));

  // A path under this key is what makes the old product count as installed, and from then on the
  // version goes there. The product key still has its value from the first call, so the check has
  // to read the old key.
  put_value(L"Software\\.desktop", L"path", REG_SZ, zintra_test::caller_text(L"C:\\old\\old.exe"));
  ASSERT_TRUE(is_old_product_installed());
  ASSERT_TRUE(write_update_version().is_ok());
  EXPECT_EQ(hex("Software\\.desktop", "update_version"), text_hex("23.2.0.48119"));
}

// The same codes as for the install step: 7, 10 and 8. The faults are cleared before every case,
// so each result belongs to the call armed for it.
TEST_F(registry_steps, each_failure_of_the_update_version_step) {
  const failure_case cases[] = {
      {"Software", "RegOpenKeyExW", "Software", 7, "open registry key: Software"},
      {"key", "RegCreateKeyExW", "zintra.desktop", 10, "create registry key: zintra.desktop"},
      {"value", "RegSetValueExW", "update_version", 8, "set registry value: Software\\zintra.desktop update_version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::fault::clear();
    platform::fault::arm(c.call, c.subject);
    const installer::error result = write_update_version();
    EXPECT_EQ(result.code(), c.code);
    EXPECT_EQ(result.text().toStdString(), c.text);
  }
}

// The rules resemble those for referer_first with one difference: an empty text is well formed but
// does not count as an installed product. The path is only read as text, so "%x%" is enough.
TEST_F(registry_steps, old_product_needs_a_well_formed_nonempty_path) {
  // L"C:\\x" has four characters, five units with the zero. That is 20 bytes, and 19 after the
  // pop_back, so the last unit is incomplete.
  std::string odd = zintra_test::caller_text(L"C:\\x");
  odd.pop_back();
  const std::wstring no_zero = L"C:\\x";
  const struct {
    const char* what;
    DWORD type;
    std::string bytes;
    bool installed;
  } cases[] = {
      {"text", REG_SZ, zintra_test::caller_text(L"C:\\x"), true},
      {"expandable text", REG_EXPAND_SZ, zintra_test::caller_text(L"%x%"), true},
      {"empty text", REG_SZ, zintra_test::caller_text(L""), false},
      {"number", REG_DWORD, std::string("\x01\0\0\0", 4), false},
      {"odd size", REG_SZ, odd, false},
      {"no zero", REG_SZ, std::string(reinterpret_cast<const char*>(no_zero.data()), 4 * sizeof(wchar_t)), false},
      {"too long", REG_SZ, zintra_test::caller_text(std::wstring(1024, L'x')), false},
  };
  // The state before any write: a missing key or value means not installed.
  EXPECT_FALSE(is_old_product_installed());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put_value(L"Software\\.desktop", L"path", c.type, c.bytes);
    EXPECT_EQ(is_old_product_installed(), c.installed);
  }
}

}  // namespace
