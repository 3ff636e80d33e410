// A special folder that Windows does not return: the path texts fall back to
// the root ("/" + product path), and nothing is removed, moved or written there.
// The fallback lands inside the test's profile root through a product path
// that leads back to it, so that the test can watch it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installer/logic/cleanup_steps.h"
#include "installer/logic/file_steps.h"
#include "installer/logic/paths.h"
#include "platform/system/fault_injection.h"
#include "tests/links/config_values.h"
#include "tests/support/product_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace logic = installer::logic;

class fallback_folder : public zintra_test::product_fixture {
 protected:
  void SetUp() override {
    product_fixture::SetUp();
    fallback_ = root() + "/fallback/Zintra";
    links_test::use_values({{"product_path", fallback_.substr(1)}});
  }

  // Files at the fallback's place, as a folder of the same name might hold.
  void fill_fallback() {
    for (const char* file : {"/bin/zintra.exe", "/install/x/y", "/updates/1/zintra.exe", "/settings/a"})
      zintra_test::write_file(fallback_ + file, file);
  }
  std::vector<std::string> fallback_files() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(fallback_)) files.push_back(e.path().string());
    return files;
  }

  std::string fallback_;
};

TEST_F(fallback_folder, the_texts_stay_and_the_folder_counts_as_not_found) {
  struct row {
    const char* csidl;
    bool product_found, local_found;
  };
  for (const row& r : {row{"26", false, true}, row{"28", true, false}, row{"0", true, true}}) {
    SCOPED_TRACE(r.csidl);
    logic::reset_path_caches_for_tests();
    platform::fault::clear();
    platform::fault::arm("SHGetFolderPathW", r.csidl);
    EXPECT_EQ(logic::product_folder_found(), r.product_found);
    EXPECT_EQ(logic::local_product_folder_found(), r.local_found);
    if (!r.product_found) {
      EXPECT_EQ(logic::get_product_folder().toStdString(), fallback_);
    }
    if (!r.local_found) {
      EXPECT_EQ(logic::get_local_product_folder().toStdString(), fallback_);
    }
  }
}

TEST_F(fallback_folder, removal_steps_leave_the_fallback_alone) {
  for (const char* csidl : {"26", "28"}) {
    SCOPED_TRACE(csidl);
    logic::reset_path_caches_for_tests();
    platform::fault::clear();
    platform::fault::arm("SHGetFolderPathW", csidl);
    fill_fallback();
    const auto before = fallback_files();
    EXPECT_EQ(logic::remove_product_folders().code(), 0);
    EXPECT_EQ(fallback_files(), before);
  }
}

TEST_F(fallback_folder, the_uninstall_hands_no_removal_to_a_copy) {
  platform::fault::arm("SHGetFolderPathW", "26");
  fill_fallback();
  EXPECT_EQ(logic::uninstall_from_temp().code(), 0);
  // The copy would be made before it is started: there is none.
  const std::string temp = root() + "/AppData/Local/Temp";
  EXPECT_TRUE(!fs::exists(temp) || fs::is_empty(temp));
}

TEST_F(fallback_folder, file_steps_fail_with_the_folder_code_and_write_nothing) {
  platform::fault::arm("SHGetFolderPathW", "26");
  fill_fallback();
  const auto before = fallback_files();
  struct row {
    const char* name;
    installer::error (*step)();
    std::string folder;
  };
  const row rows[] = {
      {"install_files", logic::install_files, fallback_ + "/bin"},
      {"install_update_files", logic::install_update_files, fallback_ + "/updates/23.2.0.48119"},
      {"copy_installer_to_bin", logic::copy_installer_to_bin, fallback_ + "/bin"},
  };
  for (const row& r : rows) {
    const installer::error result = r.step();
    EXPECT_EQ(result.code(), 2) << r.name;
    EXPECT_EQ(result.text().toStdString(), "create folder: " + r.folder) << r.name;
  }
  EXPECT_EQ(fallback_files(), before);
}

}  // namespace
