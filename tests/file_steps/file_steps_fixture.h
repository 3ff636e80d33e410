/*
 * Gives each test of the file steps a known starting point: the base fixture sets up the profile
 * root, the cached paths are dropped, and a small tree is packed and registered as a module
 * resource. A test that needs other content calls use_payload again, which replaces the resource
 * with a new archive. The remaining helpers find folders through the installer's own path
 * functions and check an error by its code and its whole text. The 7z program must be available,
 * or the setup fails.
 */
#pragma once
// The file steps' fixture: a fresh profile root, a payload archive made by 7z
// at test time as the running module's "FILES.7z", and helpers that read
// what the steps left behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "installer/logic/file_steps.h"
#include "installer/logic/paths.h"
#include "platform/files/resources.h"
#include "tests/archive/archive_maker.h"
#include "tests/support/profile_fixture.h"

namespace file_steps_testing {

using namespace installer::logic;
namespace fs = std::filesystem;

// Matches upper-case hex digits only and has no anchors or braces, so it can be built into longer
// patterns.
inline const QString guid_pattern =
    QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

inline std::string s(const QString& text) { return text.toStdString(); }
// Takes its argument by value because replace() works in place; the caller's text keeps its
// slashes.
inline QString native(QString path) { return path.replace('/', '\\'); }


class file_steps_test : public zintra_test::profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    // Paths cached by an earlier test would still lead to that test's profile root. The reset
    // therefore comes after the base setup and before the first use of a path.
    reset_path_caches_for_tests();
    use_payload(payload());
  }

  static const std::map<std::string, std::string>& payload() {
    // Built once and shared by all tests. It covers a nested file with the same name as the main
    // program, an empty file and, through the key ending in a slash, an empty folder.
    static const std::map<std::string, std::string> files = {
        {"zintra.exe", "the messenger"},
        {"libs/a.dll", "new a"},
        {"libs/zintra.exe", "nested, keeps its name"},
        {"empty.flag", ""},
        {"translations/en.qm", "english"},
        {"empty folder/", ""},
    };
    return files;
  }

  // Makes the running module's "FILES.7z" an archive of `files`.
  void use_payload(const std::map<std::string, std::string>& files, const std::string& rename_from = {},
                   const std::string& rename_to = {}) {
    std::string tree = work_.path() + "/tree" + std::to_string(count_);
    // The counter rises only here, so tree and archive share a number: tree0 with payload0.7z,
    // then tree1 with payload1.7z.
    std::string archive = work_.path() + "/payload" + std::to_string(count_++) + ".7z";
    archive_test::write_tree(tree, files);
    ASSERT_TRUE(archive_test::make_archive(tree, archive, "-m0=LZMA -mf=off"));
    // Renames an entry inside the finished archive, so it can carry a name that no file in the
    // tree has.
    if (!rename_from.empty()) {
      ASSERT_TRUE(archive_test::run("7z rn -bd -y " + archive_test::shell_quoted(archive) + " " +
                                    archive_test::shell_quoted(rename_from) + " " +
                                    archive_test::shell_quoted(rename_to)));
    }
    std::string bytes = archive_test::read_bytes(archive);
    platform::set_module_resource(L"FILES", L"FILES.7z", bytes.data(), bytes.size());
  }

  static std::string bin(const std::string& relative = {}) {
    return s(get_bin_folder()) + (relative.empty() ? "" : "/" + relative);
  }
  // The staging folders made so far.
  static std::vector<std::string> staging_folders() {
    std::vector<std::string> out;
    // Counts each direct subfolder of the install folder; if that folder is missing, the list is
    // empty.
    QDir install(get_install_folder());
    for (const QString& name : install.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) out.push_back(s(install.filePath(name)));
    return out;
  }
  static void expect_text(const installer::error& e, int code, const QString& pattern) {
    EXPECT_EQ(e.code(), code) << s(e.text());
    // The anchors demand a match of the whole text. A pattern with alternatives at its top level
    // needs its own group, since "^a|b$" would anchor each side only once.
    EXPECT_TRUE(QRegularExpression("^" + pattern + "$").match(e.text()).hasMatch())
        << "text: " << s(e.text()) << "\npattern: " << s(pattern);
  }

  archive_test::scratch_folder work_;
  int count_ = 0;
};

}  // namespace file_steps_testing
