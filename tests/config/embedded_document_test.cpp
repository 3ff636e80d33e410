// The embedded product document and what the installer reads from it.
#include <gtest/gtest.h>

#include <set>

#include <rapidjson/document.h>

#include "config/config.h"
#include "text_forms.h"

using config::features;
using config::translations;
using config::urls;
using config::values;

namespace {

// Parses the embedded document and checks it both as raw text and through the values that a
// configuration reads from it. The configuration is built on the first call and handed to every
// test as the same const object, so tests do not depend on their order. The layout test parses the
// text again with RapidJSON, because member counts and section order cannot be seen through the
// configuration. The expected values mirror the document, so an edit there may need a matching
// edit here.
const config::configuration& embedded() {
  static const config::configuration c(false, config::embedded_document().data(), config::embedded_document().size());
  return c;
}

TEST(embedded_document, parses_completely_without_override_record) {
  EXPECT_TRUE(embedded().is_valid());
  // No record is attached because external_url_config, checked below, is off.
  EXPECT_EQ(embedded().external(), nullptr);
  EXPECT_TRUE(embedded().is_on(features::installer_crash_send));
  EXPECT_TRUE(embedded().is_on(features::ssl_verify));
  EXPECT_FALSE(embedded().is_on(features::external_url_config));
}

TEST(embedded_document, is_followed_by_a_nul_and_laid_out_as_five_sections) {
  const std::string_view text = config::embedded_document();
  // The size of the view leaves the terminator out, so this reads the byte just behind the text.
  EXPECT_EQ(text.data()[text.size()], '\0');
  rapidjson::Document d;
  d.Parse(text.data(), text.size());
  ASSERT_FALSE(d.HasParseError());
  ASSERT_TRUE(d.IsObject());
  const char* order[] = {"urls", "values", "features", "translations", "build_settings"};
  // Has to stop the test on a mismatch, because the loop below indexes the five names with the
  // member position.
  ASSERT_EQ(d.MemberCount(), 5u);
  int i = 0;
  for (auto it = d.MemberBegin(); it != d.MemberEnd(); ++it, ++i) EXPECT_STREQ(it->name.GetString(), order[i]);
  EXPECT_EQ(d["build_settings"].MemberCount(), 39u);
  // The section holds eight members more than there are feature keys. Adding a key together with
  // its member keeps the difference.
  EXPECT_EQ(d["features"].MemberCount(), config::feature_count + 8);
  // The twelve characters are the brace, the line break, two spaces, the quoted name, the colon
  // and a space, which pins the indented layout.
  EXPECT_EQ(text.substr(0, 12), "{\n  \"urls\": ");
}

TEST(embedded_document, holds_the_values_the_installer_reads) {
  const auto& c = embedded();
  // An expected empty text also passes when the member is absent, since both read as empty.
  const std::pair<values, const char*> texts[] = {
      {values::product_path, "Zintra"},
      {values::product_name_short, "zintra"},
      {values::product_name_full, "Zintra"},
      {values::register_url_scheme_csv, "zintra,Zintra Link,pelmar,Pelmar Link"},
      {values::installer_shortcut_win, "Zintra"},
      {values::installer_menu_folder_win, "Zintra"},
      {values::installer_product_exe_win, "zintra.exe"},
      {values::installer_exe_win, "zintrasetup.exe"},
      {values::installer_exe_win_old, ""},
      {values::installer_hkey_class_win, "zintra"},
      {values::company_name, "Borvik LLC"},
      {values::app_user_model_win, "Zintra.Client"},
      {values::product_path_old, ""},
      {values::product_name_old, ""},
      {values::crossprocess_pipe_old, ""},
      {values::main_instance_mutex_win_old, ""},
  };
  for (const auto& [key, text] : texts) EXPECT_EQ(c.string(key), text) << static_cast<int>(key);
  EXPECT_EQ(c.translation(translations::installer_title_win), "Zintra");
  EXPECT_EQ(c.translation(translations::installer_failed_win), "Failed to install Zintra");
  EXPECT_EQ(c.translation(translations::installer_welcome_win), "Zintra for desktop is");
  EXPECT_FALSE(c.url(urls::stat_base).empty());
  EXPECT_FALSE(c.url(urls::installer_help).empty());
  // The text has to be a bare host without a scheme.
  EXPECT_EQ(c.url(urls::stat_base).find("://"), std::string_view::npos);
}

TEST(embedded_document, dev_id_and_guid_names_have_their_forms) {
  const auto& c = embedded();
  const std::string dev_id(c.string(values::dev_id_win));
  EXPECT_TRUE(config_test::has_form(dev_id, "iiiiiiiiiiiiiiii")) << dev_id;
  // Equal names collapse in a set, so the final size of 3 proves that no two of these keys share a
  // name.
  std::set<std::string> names;
  for (values key : {values::main_instance_mutex_win, values::crossprocess_pipe,
                     values::installer_main_instance_mutex_win}) {
    const std::string name(c.string(key));
    EXPECT_TRUE(config_test::has_form(name, "{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}")) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 3u);
}

TEST(embedded_document, keys_it_lacks_or_holds_as_text_read_defaults) {
  const auto& c = embedded();
  EXPECT_TRUE(c.url(urls::zstd_request_dict).empty());
  EXPECT_TRUE(c.url(urls::zstd_response_dict).empty());
  EXPECT_TRUE(c.url(urls::update_app_url).empty());
  // Zero is the default of an integer cell. std::get throws for any other alternative, so the type
  // is checked along with the value.
  for (values key : {values::digital_assistant_bot_aimid, values::additional_theme, values::voip_api_version})
    EXPECT_EQ(std::get<std::int64_t>(*c.value(key)), 0) << static_cast<int>(key);
  EXPECT_EQ(std::get<std::string>(*c.value(values::reserved_no_json)), "");
  EXPECT_EQ(std::get<std::int64_t>(*c.value(values::client_api_version)),
            std::get<std::int64_t>(*c.value(values::client_api_version_alias)));
  // The equality above would also hold if both keys had fallen back to 0; this shows that the
  // member was really read.
  EXPECT_NE(std::get<std::int64_t>(*c.value(values::client_api_version)), 0);
}

TEST(embedded_document, every_other_key_is_present) {
  const auto& c = embedded();
  for (std::size_t i = 0; i < config::url_count; ++i) {
    const auto key = static_cast<urls>(i);
    // These are the three URLs that the previous test expects to be empty, so a change to one list
    // has to be made in the other.
    if (key == urls::zstd_request_dict || key == urls::zstd_response_dict || key == urls::update_app_url) continue;
    EXPECT_FALSE(c.url(key).empty()) << i;
  }
  for (std::size_t i = 0; i < config::translation_count; ++i)
    EXPECT_FALSE(c.translation(static_cast<translations>(i)).empty()) << i;
}

}  // namespace
