// The referrer tag from the installer's file name, and how "referer" and
// "referer_first" are kept across installs.

#include <gtest/gtest.h>

#include "installer/logic/paths.h"
#include "installer/logic/registry_steps.h"
#include "tests/registry/hive_support.h"
#include "tests/registry/steps_fixture.h"

namespace {

using installer::logic::referer_from_base_name;

// Each case starts from the fixture's fresh profile, so no referrer values are left over from
// another case.
class referer : public zintra_test::steps_fixture {};

// An empty tag and a missing one are different results: a name that ends right after "_rfr" gives
// an empty text, a name without "_rfr" gives the product key name. The cut comes into play before
// the tag too: "zintra setup_rfrabc.exe" loses everything from the blank on, its tag included.
TEST_F(referer, tag_from_the_file_name) {
  const QString product = installer::logic::get_product_key_name();
  const struct {
    const char* file_name;
    QString tag;
  } cases[] = {
      {"zintrasetup_rfrabc.exe", "abc"},
      {"zintrasetup_rfrabc (1).exe", "abc"},  // a browser's repeated download
      {"zintrasetup_rfr.exe", ""},
      {"zintrasetup.exe", product},
      {"zintrasetup", product},
      {"zintrasetup_rfrab-c_9.exe", "ab-c_9"},
      {"zintrasetup_rfrx_rfry.exe", "x_rfry"},  // the first "_rfr" counts
      {"zintrasetup_RFRabc.exe", product},      // case-sensitive
      {"zintra setup_rfrabc.exe", product},     // cut at the blank
      {"zintrasetup_rfrab\xc3\xa9.exe", "ab"},  // cut at a letter outside a-z
      {"", product},
  };
  for (const auto& c : cases) EXPECT_EQ(referer_from_base_name(QString::fromUtf8(c.file_name)), c.tag) << c.file_name;
}

TEST_F(referer, a_second_install_changes_referer_and_keeps_referer_first) {
  // Both values start out equal, so the checks below can tell the one that is rewritten from the
  // one that is left alone.
  put_value(L"Software\\zintra.desktop", L"referer_first", REG_SZ, zintra_test::caller_text(L"first_tag"));
  put_value(L"Software\\zintra.desktop", L"referer", REG_SZ, zintra_test::caller_text(L"first_tag"));
  ASSERT_TRUE(installer::logic::write_install_registry().is_ok());
  // This test executable's name carries no tag: the product key name is recorded.
  EXPECT_EQ(hex("Software\\zintra.desktop", "referer"), text_hex(installer::logic::get_product_key_name()));
  EXPECT_EQ(hex("Software\\zintra.desktop", "referer_first"), text_hex("first_tag"));
}

// Well formed means a text type, whole units, a terminating zero and a size within the reader's
// buffer. An empty text meets all of that and is kept, although it names no referrer.
TEST_F(referer, referer_first_is_written_unless_it_holds_a_well_formed_text) {
  const std::string empty_text = zintra_test::caller_text(L"");
  std::string odd = zintra_test::caller_text(L"ab");
  // Three units are 12 bytes; dropping one leaves 11, which is no whole number of units.
  odd.pop_back();
  const std::wstring no_zero = L"ab";
  const std::string unterminated(reinterpret_cast<const char*>(no_zero.data()), 2 * sizeof(wchar_t));
  const std::wstring long_text(1100, L'x');
  const struct {
    const char* what;
    DWORD type;
    std::string bytes;
    bool kept;
  } cases[] = {
      {"empty text", REG_SZ, empty_text, true},
      {"expandable text", REG_EXPAND_SZ, zintra_test::caller_text(L"e"), true},
      {"a number", REG_DWORD, std::string("\x01\0\0\0", 4), false},
      {"odd size", REG_SZ, odd, false},
      {"no terminating zero", REG_SZ, unterminated, false},
      {"longer than the buffer", REG_SZ, zintra_test::caller_text(long_text), false},
      {"no bytes", REG_SZ, std::string(), false},
  };
  const std::string tag = text_hex(installer::logic::get_product_key_name());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put_value(L"Software\\zintra.desktop", L"referer_first", c.type, c.bytes);
    // Read after put_value, so a kept case is compared with its own bytes: the expandable L"e" has
    // to stay "65000000". The cases share one value, and each put_value replaces what
    // write_referer left there.
    const std::string before = hex("Software\\zintra.desktop", "referer_first");
    HKEY key = zintra_test::create_key(L"Software\\zintra.desktop");
    installer::logic::write_referer(key);
    RegCloseKey(key);
    EXPECT_EQ(hex("Software\\zintra.desktop", "referer_first"), c.kept ? before : tag);
  }
}

}  // namespace
