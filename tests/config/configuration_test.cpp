// The configuration store: section order, defaults, override record, singleton.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "document_builder.h"

using config::features;
using config::translations;
using config::urls;
using config::values;
using namespace config_test;

namespace {

// Feeds small JSON documents to a configuration and checks what its tables read back: the parsed
// members, or defaults where a section or the whole document is unusable. Most tests parse their
// own document and share nothing; the singleton test works on the process-wide configuration and
// therefore resets it first. An override record answers before the parsed features and values, but
// only if the document itself turned external_url_config on. This helper leaves the URLs out, so
// it also serves documents whose first section was read before parsing stopped.
void expect_defaults_from_values_on(const config::configuration& c) {
  for (std::size_t i = 0; i < config::value_count; ++i) {
    const auto* cell = c.value(static_cast<values>(i));
    // Asked of every key, numeric ones included, because reading a cell that holds no text as a
    // string gives an empty string.
    EXPECT_TRUE(c.string(static_cast<values>(i)).empty()) << i;
    if (const auto* n = std::get_if<std::int64_t>(cell)) {
      EXPECT_EQ(*n, 0) << i;
    }
    EXPECT_FALSE(std::holds_alternative<double>(*cell)) << i;
  }
  for (std::size_t i = 0; i < config::feature_count; ++i) EXPECT_FALSE(c.is_on(static_cast<features>(i))) << i;
  for (std::size_t i = 0; i < config::translation_count; ++i)
    EXPECT_TRUE(c.translation(static_cast<translations>(i)).empty()) << i;
}

TEST(configuration, missing_section_stops_reading_there) {
  // "values" is absent. Sections are read in the order urls, values, features, translations, so
  // the URL read earlier stays while ssl_verify remains off although the document sets it.
  const std::string text = object_of({{"urls", object_of({{"stat_base", "\"stat.example\""}})},
                                      {"features", object_of({{"ssl_verify", "true"}})}});
  const auto c = parse(text);
  EXPECT_FALSE(c->is_valid());
  EXPECT_EQ(c->url(urls::stat_base), "stat.example");
  expect_defaults_from_values_on(*c);
  EXPECT_EQ(c->external(), nullptr);
}

TEST(configuration, section_that_is_no_object_reads_defaults_and_later_sections_still_count) {
  // A section of the wrong type is still present, so unlike a missing one it neither stops the
  // reading nor makes the configuration invalid.
  const std::string text = object_of({{"urls", "[]"},
                                      {"values", "\"x\""},
                                      {"features", object_of({{"ssl_verify", "true"}})},
                                      {"translations", object_of({{"app_title", "\"Zintra\""}})}});
  const auto c = parse(text);
  EXPECT_TRUE(c->is_valid());
  EXPECT_TRUE(c->url(urls::stat_base).empty());
  EXPECT_TRUE(c->string(values::product_path).empty());
  EXPECT_TRUE(c->is_on(features::ssl_verify));
  EXPECT_EQ(c->translation(translations::app_title), "Zintra");
}

TEST(configuration, sections_are_found_whatever_their_order_in_the_document) {
  const std::string text = object_of({{"translations", object_of({{"app_title", "\"T\""}})},
                                      {"features", object_of({{"statistics", "true"}})},
                                      {"values", object_of({{"product_path", "\"P\""}})},
                                      {"urls", object_of({{"base", "\"B\""}})}});
  const auto c = parse(text);
  EXPECT_TRUE(c->is_valid());
  EXPECT_EQ(c->url(urls::base), "B");
  EXPECT_EQ(c->string(values::product_path), "P");
  EXPECT_TRUE(c->is_on(features::statistics));
  EXPECT_EQ(c->translation(translations::app_title), "T");
}

struct bad_document {
  // Becomes the suffix of the generated test name, so it may hold only letters, digits and
  // underscores and must be unique.
  const char* name;
  std::string text;
};

class unusable_document : public ::testing::TestWithParam<bad_document> {};

TEST_P(unusable_document, leaves_every_table_at_its_defaults) {
  const auto c = parse(GetParam().text);
  EXPECT_FALSE(c->is_valid());
  for (std::size_t i = 0; i < config::url_count; ++i) EXPECT_TRUE(c->url(static_cast<urls>(i)).empty());
  expect_defaults_from_values_on(*c);
  EXPECT_EQ(c->external(), nullptr);
}

// Several cases carry a readable "base" ahead of the error, so the empty URL table shows that
// nothing from a half-parsed document is kept. In "cut_short" the first 20 characters are
// {"urls":{"base":"b"}, a finished section inside an unfinished root.
INSTANTIATE_TEST_SUITE_P(
    documents, unusable_document,
    ::testing::Values(bad_document{"empty", ""}, bad_document{"array_root", "[{\"urls\":{\"base\":\"b\"}}]"},
                      bad_document{"number_root", "12"}, bad_document{"string_root", "\"urls\""},
                      bad_document{"text_after_value", document({{"base", "\"b\""}}, {}, {}, {}) + " x"},
                      bad_document{"two_values", document({}, {}, {}, {}) + "{}"},
                      bad_document{"comment", "/* c */" + document({}, {}, {}, {})},
                      bad_document{"cut_short", document({{"base", "\"b\""}}, {}, {}, {}).substr(0, 20)},
                      bad_document{"trailing_comma", "{\"urls\":{\"base\":\"b\",}}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(configuration, deeply_nested_document_reads_without_exhausting_the_stack) {
  // A parser that recursed once per bracket would need 200000 nested calls here. The text is valid
  // JSON, but an array is no section, so urls and features read their defaults.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const auto c = parse(object_of({{"urls", deep}, {"values", "{}"}, {"features", deep}, {"translations", "{}"}}));
  EXPECT_TRUE(c->is_valid());
  EXPECT_TRUE(c->url(urls::base).empty());
}

TEST(configuration, byte_order_mark_and_trailing_whitespace_are_accepted) {
  // The three leading bytes are the UTF-8 byte order mark. Whitespace after the root is fine,
  // whereas the " x" among the unusable documents is not.
  const std::string text = "\xEF\xBB\xBF" + document({{"base", "\"b\""}}, {}, {}, {}) + " \r\n\t ";
  const auto c = parse(text);
  EXPECT_TRUE(c->is_valid());
  EXPECT_EQ(c->url(urls::base), "b");
}

TEST(configuration, length_bounds_the_text) {
  const std::string text = document({{"base", "\"b\""}}, {}, {}, {});
  // The extra text follows directly after the document. Reading on to the terminating zero would
  // make it invalid, so validity shows that the given length is respected.
  const std::string padded = text + "garbage";
  const config::configuration c(false, padded.data(), text.size());
  EXPECT_TRUE(c.is_valid());
  EXPECT_EQ(c.url(urls::base), "b");
}

TEST(configuration, first_of_two_equal_member_names_counts) {
  // Names repeat on both levels: the second "base" loses to the first, and the second "urls"
  // object is ignored as a whole.
  const std::string text = "{\"urls\":{\"base\":\"first\",\"base\":\"second\"},\"urls\":{\"base\":\"other\"},"
                           "\"values\":{},\"features\":{\"ssl_verify\":true,\"ssl_verify\":false},\"translations\":{}}";
  const auto c = parse(text);
  EXPECT_TRUE(c->is_valid());
  EXPECT_EQ(c->url(urls::base), "first");
  EXPECT_TRUE(c->is_on(features::ssl_verify));
}

TEST(configuration, key_without_json_name_is_always_empty_text) {
  // Offers both an empty member name and the key's own name, and neither may reach the cell, which
  // still holds the text alternative.
  const auto c = parse(document({}, {{"", "\"x\""}, {"reserved_no_json", "\"x\""}}, {}, {}));
  const auto* cell = c->value(values::reserved_no_json);
  ASSERT_TRUE(std::holds_alternative<std::string>(*cell));
  EXPECT_TRUE(std::get<std::string>(*cell).empty());
}

TEST(configuration, both_positions_of_client_api_version_read_the_same_member) {
  // Two keys share one JSON name, so a single 92 has to fill both cells, as integers.
  const auto c = parse(document({}, {{"client_api_version", "92"}}, {}, {}));
  EXPECT_EQ(std::get<std::int64_t>(*c->value(values::client_api_version)), 92);
  EXPECT_EQ(std::get<std::int64_t>(*c->value(values::client_api_version_alias)), 92);
}

TEST(configuration, members_no_key_names_are_ignored) {
  // Unknown names appear inside sections and at the root, with arrays and null among their values.
  // None of them affects validity or the keys beside them.
  const auto c = parse(object_of({{"urls", object_of({{"unknown", "\"u\""}, {"base", "\"b\""}})},
                                  {"values", "{}"},
                                  {"features", object_of({{"no_such_flag", "true"}})},
                                  {"translations", "{}"},
                                  {"build_settings", object_of({{"x", "[1,2,{}]"}})},
                                  {"extra", "null"}}));
  EXPECT_TRUE(c->is_valid());
  EXPECT_EQ(c->url(urls::base), "b");
}

// A configuration with the override machinery switched on.
std::unique_ptr<config::configuration> with_external_config() {
  // Each table gets one known member, so a test can tell an overridden answer from a parsed one.
  return parse(document({{"base", "\"b\""}}, {{"product_path", "\"Zintra\""}},
                        {{"external_url_config", "true"}, {"ssl_verify", "true"}},
                        {{"app_title", "\"T\""}}));
}

TEST(configuration, external_flag_attaches_an_empty_record_that_changes_nothing) {
  const auto c = with_external_config();
  // The flag alone attaches a record. As it is empty, every lookup falls through to the parsed
  // tables.
  ASSERT_NE(c->external(), nullptr);
  EXPECT_TRUE(c->external()->feature_overrides.empty());
  EXPECT_TRUE(c->is_on(features::ssl_verify));
  EXPECT_EQ(c->string(values::product_path), "Zintra");
  for (std::size_t i = 0; i < config::feature_count; ++i)
    EXPECT_FALSE(c->has_feature_override(static_cast<features>(i))) << i;
}

TEST(configuration, override_record_answers_first_and_never_for_its_own_flag) {
  const auto c = with_external_config();
  auto record = std::make_shared<config::external_configuration>();
  // The first of two entries for a key wins, so ssl_verify reads false. The entry for
  // external_url_config is ignored, otherwise a record could switch itself off. The document does
  // not mention statistics, so its being on comes from the record alone.
  record->feature_overrides = {{features::ssl_verify, false},
                               {features::ssl_verify, true},
                               {features::external_url_config, false},
                               {features::statistics, true}};
  // An override keeps its own type: 2.5 comes back as a double, and asking for it as text gives an
  // empty string.
  record->value_overrides = {{values::product_path, std::string("Other")},
                             {values::product_path, std::string("Second")},
                             {values::zstd_compression_level, 2.5}};
  c->set_external(record, true);

  EXPECT_FALSE(c->is_on(features::ssl_verify));
  EXPECT_TRUE(c->is_on(features::statistics));
  EXPECT_TRUE(c->has_feature_override(features::ssl_verify));
  EXPECT_FALSE(c->has_feature_override(features::beta_update));
  EXPECT_TRUE(c->is_on(features::external_url_config));
  // The ignored entry is not reported as an override either.
  EXPECT_FALSE(c->has_feature_override(features::external_url_config));

  EXPECT_EQ(c->string(values::product_path), "Other");
  EXPECT_TRUE(c->has_value_override(values::product_path));
  EXPECT_EQ(std::get<double>(*c->value(values::zstd_compression_level)), 2.5);
  EXPECT_TRUE(c->string(values::zstd_compression_level).empty());
  EXPECT_FALSE(c->has_value_override(values::company_name));

  // URLs and product texts never consult the record.
  EXPECT_EQ(c->url(urls::base), "b");
  EXPECT_EQ(c->translation(translations::app_title), "T");

  // Drops the record even though the flag stays on. The parsed answers return, which shows that
  // overriding never wrote to the tables.
  c->reset_external();
  EXPECT_EQ(c->external(), nullptr);
  EXPECT_TRUE(c->is_on(features::ssl_verify));
  EXPECT_EQ(c->string(values::product_path), "Zintra");
}

TEST(configuration, override_record_is_ignored_while_the_own_flag_is_off) {
  const auto c = parse(document({}, {{"product_path", "\"Zintra\""}}, {{"ssl_verify", "true"}}, {}));
  EXPECT_EQ(c->external(), nullptr);
  auto record = std::make_shared<config::external_configuration>();
  // The record tries to turn on the very flag that would make it count. The flag is read from the
  // document alone, so the whole record stays without effect.
  record->feature_overrides = {{features::ssl_verify, false}, {features::external_url_config, true}};
  record->value_overrides = {{values::product_path, std::string("Other")}};
  c->set_external(record, true);
  EXPECT_TRUE(c->is_on(features::ssl_verify));
  EXPECT_FALSE(c->is_on(features::external_url_config));
  EXPECT_EQ(c->string(values::product_path), "Zintra");
  EXPECT_FALSE(c->has_feature_override(features::ssl_verify));
  EXPECT_FALSE(c->has_value_override(values::product_path));
  // The record is stored and handed back all the same; only the lookups pass it by.
  EXPECT_EQ(c->external(), record);
}

TEST(configuration, readers_and_a_writer_of_the_override_record_run_at_once) {
  const auto c = with_external_config();
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      // The answers are discarded because either one is right while the writer swaps records. The
      // test is about reading and replacing at the same time without a crash or a data race.
      while (!stop) {
        (void)c->is_on(features::ssl_verify);
        (void)c->has_value_override(values::product_path);
      }
    });
  for (int i = 0; i < 2000; ++i) {
    // Each round publishes a new record instead of changing one that a reader may be using.
    auto record = std::make_shared<config::external_configuration>();
    record->feature_overrides = {{features::ssl_verify, (i % 2) == 0}};
    c->set_external(record, true);
  }
  // Must come before the joins, since the readers loop until they see it.
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(c->external()->feature_overrides.size(), 1u);
}

TEST(configuration, host_url) {
  // The document has no sections at all, so the host URL depends on nothing but the host set
  // below.
  const auto c = parse("{}");
  c->set_host(L"stat.example");
  // The host is given bare; the flag picks https or http, and a closing slash is added.
  EXPECT_EQ(c->host_url(true), L"https://stat.example/");
  EXPECT_EQ(c->host_url(false), L"http://stat.example/");
}

TEST(singleton, replace_reset_and_exists) {
  // An earlier test in the same program may have left a configuration behind.
  config::reset_config();
  EXPECT_FALSE(config::config_exists());
  EXPECT_EQ(config::get_config_if_exists(), nullptr);
  // Builds the configuration on demand; the check below shows that a second call returns the same
  // object instead of building another.
  config::configuration* built = config::get_config();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(config::get_config(), built);
  EXPECT_TRUE(config::config_exists());

  // The replacement turns external_url_config on, without which the record set below would be
  // ignored.
  config::replace_config(parse(document({}, {{"product_path", "\"Test\""}}, {{"external_url_config", "true"}}, {})));
  EXPECT_EQ(config::get_config()->string(values::product_path), "Test");
  auto record = std::make_shared<config::external_configuration>();
  record->feature_overrides = {{features::ssl_verify, true}};
  config::set_external_configuration(true, record);
  EXPECT_TRUE(config::is_feature_overridden(features::ssl_verify));
  EXPECT_FALSE(config::is_value_overridden(values::product_path));
  config::reset_external_configuration();
  EXPECT_FALSE(config::is_feature_overridden(features::ssl_verify));

  config::reset_config();
  // After the reset the next call builds a new configuration, so the product path is "Zintra"
  // again and not the replacement's "Test".
  EXPECT_EQ(config::get_config()->string(values::product_path), "Zintra");
}

}  // namespace
