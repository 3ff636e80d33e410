// Unpacking a payload of many files: the staging files are written on several
// threads, but what lands in the target, and which failure is reported, is
// what writing and moving each entry in turn gives.

#include <gtest/gtest.h>

#include "config/config.h"
#include "platform/system/fault_injection.h"
#include "tests/file_steps/file_steps_fixture.h"

namespace {

using namespace file_steps_testing;

class unpack_order_test : public file_steps_test {
 protected:
  void SetUp() override {
    file_steps_test::SetUp();
    for (int folder = 0; folder < 10; ++folder)
      for (int file = 0; file < 20; ++file) {
        char name[32];
        std::snprintf(name, sizeof name, "d%d/f%03d.bin", folder, file);
        files_.emplace(name, std::string(name) + std::string(static_cast<std::size_t>(folder * 20 + file), 'x'));
      }
    use_payload(files_);
  }

  // Every entry before `first_missing` (map order) is in the target with its
  // content; it and every later one are not.
  void expect_installed_before(const std::string& first_missing) {
    for (const auto& [name, content] : files_) {
      SCOPED_TRACE(name);
      if (name < first_missing)
        EXPECT_EQ(zintra_test::read_file(bin(name)), content);
      else
        EXPECT_FALSE(fs::exists(bin(name)));
    }
  }

  std::map<std::string, std::string> files_;
};

TEST_F(unpack_order_test, every_entry_lands_whole) {
  ASSERT_TRUE(install_files().is_ok());
  EXPECT_EQ(archive_test::read_tree(bin()).size(), files_.size() + 1);  // and the installer copy
  expect_installed_before("~");
}

// One or two failing entries at different places; the one first in map order
// is reported and ends the unpacking there, wherever the writers were.
TEST_F(unpack_order_test, the_first_failure_in_map_order_is_reported) {
  const QString b = QRegularExpression::escape(get_bin_folder());
  const QString staging = QRegularExpression::escape(get_install_folder()) + "/" + guid_pattern;
  const QString native_staging = QRegularExpression::escape(native(get_install_folder())) + "\\\\" + guid_pattern;
  const QString native_bin = QRegularExpression::escape(native(get_bin_folder()));
  struct fault {
    const char* call;
    std::string subject;
  };
  struct row {
    std::vector<fault> faults;
    std::string first_missing;
    int code;
    QString text;
  };
  const std::string to_bin = "|" + s(get_bin_folder()) + "/";
  const row rows[] = {
      {{{"WriteFile", "d0/f000"}}, "d0/f000.bin", 4, "write file: " + b + "/d0/f000\\.bin"},
      {{{"WriteFile", "d4/f011"}}, "d4/f011.bin", 4, "write file: " + b + "/d4/f011\\.bin"},
      {{{"WriteFile", "d9/f019"}}, "d9/f019.bin", 4, "write file: " + b + "/d9/f019\\.bin"},
      {{{"CreateFileW", "d6/f003"}}, "d6/f003.bin", 3, "open file: " + staging + "/d6/f003\\.bin"},
      {{{"MoveFileExW", to_bin + "d2/f005"}}, "d2/f005.bin", 27,
       "move file: " + native_staging + "\\\\d2\\\\f005\\.bin " + native_bin + "\\\\d2\\\\f005\\.bin"},
      // A failed write after a failed move, and two failed writes.
      {{{"WriteFile", "d7/f000"}, {"MoveFileExW", to_bin + "d3/f010"}}, "d3/f010.bin", 27,
       "move file: " + native_staging + "\\\\d3\\\\f010\\.bin " + native_bin + "\\\\d3\\\\f010\\.bin"},
      {{{"WriteFile", "d8/f001"}, {"WriteFile", "d1/f019"}}, "d1/f019.bin", 4, "write file: " + b + "/d1/f019\\.bin"},
      {{{"CreateDirectoryW", s(get_bin_folder()) + "/d5"}}, "d5/f000.bin", 2, "create folder: " + b + "/d5"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.first_missing + " " + std::to_string(r.code));
    platform::fault::clear();
    std::error_code ec;
    fs::remove_all(s(get_product_folder()), ec);
    for (const fault& f : r.faults) platform::fault::arm(f.call, f.subject);
    expect_text(install_files(), r.code, r.text);
    platform::fault::clear();
    expect_installed_before(r.first_missing);
  }
}

// The messenger's rename can give the top-level "zintra.exe" the name of
// another entry; both go through the same staging file, one after the other,
// and the renamed one, later in map order, is what stays.
TEST_F(unpack_order_test, an_entry_renamed_onto_another_name_replaces_it_in_order) {
  std::string document(config::embedded_document());
  const std::string from = R"("installer_product_exe_win": "zintra.exe")";
  const auto at = document.find(from);
  ASSERT_NE(at, std::string::npos);
  document.replace(at, from.size(), R"("installer_product_exe_win": "d0/f001.bin")");
  config::replace_config(std::make_unique<config::configuration>(false, document.data(), document.size()));
  files_.emplace("zintra.exe", "the messenger");
  use_payload(files_);
  installer::error e = install_files();
  config::reset_config();
  ASSERT_TRUE(e.is_ok()) << s(e.text());
  EXPECT_EQ(zintra_test::read_file(bin("d0/f001.bin")), "the messenger");
  EXPECT_FALSE(fs::exists(bin("zintra.exe")));
  int backups = 0;
  for (const auto& folder : staging_folders()) {
    if (!fs::exists(folder + "/d0/f001.bin.tmp")) continue;
    ++backups;
    EXPECT_EQ(zintra_test::read_file(folder + "/d0/f001.bin.tmp"), files_.at("d0/f001.bin"));
  }
  EXPECT_EQ(backups, 1);
}

}  // namespace
