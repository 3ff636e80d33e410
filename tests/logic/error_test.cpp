#include "installer/logic/error.h"

#include <gtest/gtest.h>

namespace {

TEST(error, default_is_success_with_empty_text) {
  installer::error e;
  EXPECT_EQ(e.code(), 0);
  EXPECT_TRUE(e.text().isEmpty());
  EXPECT_TRUE(e.is_ok());
}

TEST(error, move_leaves_source_text_empty) {
  installer::error a(installer::error_code::move_file, "move file: a b");
  installer::error b(std::move(a));
  EXPECT_EQ(b.code(), 27);
  EXPECT_EQ(b.text(), "move file: a b");
  EXPECT_TRUE(a.text().isEmpty());  // NOLINT(bugprone-use-after-move)
}

TEST(error, names_follow_the_code_table) {
  struct row { int code; const char* name; };
  const row rows[] = {{0, "ok"}, {1, "open_files_archive"}, {6, ""}, {11, "copy_installer"},
                      {12, "get_special_folder"}, {13, "write_to_uninstall"}, {19, "invalid_installer_pack"},
                      {25, "terminate_abnormal_wait_timeout"}, {27, "move_file"}, {28, ""}, {29, ""}, {-1, ""}};
  for (const auto& r : rows) EXPECT_STREQ(installer::error_code_name(r.code), r.name) << r.code;
}

}  // namespace
