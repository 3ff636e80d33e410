// The payload this test executable carries as its resource "FILES.7z", read
// the way the unpacking step reads it.

#include <gtest/gtest.h>

#include <cstring>

#include "installer/logic/payload_resource.h"
#include "installer/logic/zip_pack.h"
#include "platform/files/resources.h"
#include "platform/system/fault_injection.h"
#include "tests/archive/archive_maker.h"

namespace {

using namespace installer::logic;

// The archive file the build made and linked in.
std::string payload_file() { return ZINTRA_PAYLOAD_ARCHIVE; }

TEST(payload_resource, is_the_built_archive_read_in_place) {
  // Faults are process-wide state, so one still armed would make the resource calls fail here.
  platform::fault::clear();
  payload_bytes payload;
  installer::error e = load_payload_resource(payload);
  ASSERT_TRUE(e.is_ok()) << e.text().toStdString();
  const std::string built = archive_test::read_bytes(payload_file());
  // Without this, an empty read and an empty payload would agree and prove nothing.
  ASSERT_FALSE(built.empty());
  ASSERT_EQ(payload.size, built.size());
  EXPECT_EQ(std::memcmp(payload.data, built.data(), built.size()), 0);
  // In place: the same address every time, not a copy.
  payload_bytes again;
  ASSERT_TRUE(load_payload_resource(again).is_ok());
  EXPECT_EQ(again.data, payload.data);
}

TEST(payload_resource, decodes_as_7z_extracts_it) {
  platform::fault::clear();
  payload_bytes payload;
  ASSERT_TRUE(load_payload_resource(payload).is_ok());
  zip_pack pack;
  ASSERT_TRUE(pack.open(payload.data, payload.size));
  std::map<std::string, std::string> decoded;
  for (const auto& [name, file] : pack.files)
    decoded[name.toStdString()] = std::string(static_cast<const char*>(file->data), static_cast<std::size_t>(file->size));
  // Comparing whole maps finds missing and extra entries as well as wrong content. Folders appear
  // on neither side, because the extracted tree lists regular files only.
  EXPECT_EQ(decoded, archive_test::extract_with_7z(payload_file()));
  ASSERT_TRUE(pack.files.count("zintra.exe"));
  EXPECT_TRUE(pack.files.count("portable.flag"));
}

// The name comes before the type in the arguments, and a missing type gives another error code
// than a missing name. Null handles yield null or 0 instead of crashing.
TEST(payload_resource, resource_calls_follow_windows) {
  EXPECT_EQ(FindResourceW(nullptr, L"files.7Z", L"files") != nullptr, true);  // names compare without case
  EXPECT_EQ(FindResourceW(nullptr, L"OTHER", L"FILES"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(nullptr, L"FILES.7z", L"ICONS"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

// The failures share code 19, so the text alone tells which call went wrong.
TEST(payload_resource, each_failing_call_has_its_text) {
  const std::pair<const char*, const char*> cases[] = {
      {"GetModuleHandleW", "get module instance failed"},
      {"FindResourceW", "FILES.7Z not found"},
      {"LoadResource", "LoadResource FILES.7Z failed"},
      {"LockResource", "LockResource FILES.7Z failed"},
      {"SizeofResource", "SizeofResource FILES.7Z failed"},
  };
  for (const auto& [call, text] : cases) {
    // Clearing before arming leaves one failing call per round, so a text can be matched to its
    // cause.
    platform::fault::clear();
    platform::fault::arm(call);
    payload_bytes payload;
    installer::error e = load_payload_resource(payload);
    EXPECT_EQ(e.code(), 19) << call;
    EXPECT_EQ(e.text().toStdString(), text);
    // A loader that stored the pointer before checking the size would be caught here by the
    // SizeofResource case.
    EXPECT_EQ(payload.data, nullptr);
  }
  // Keeps the last armed fault from reaching later tests in this process.
  platform::fault::clear();
}

}  // namespace
