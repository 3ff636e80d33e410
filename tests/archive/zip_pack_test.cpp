// The archive reader against archives made by the 7-Zip command line.

#include <gtest/gtest.h>

#include <random>

#include "installer/logic/zip_pack.h"
#include "tests/archive/archive_maker.h"

namespace {

using installer::logic::zip_pack;
using namespace archive_test;

// Checks zip_pack against the 7z command: a tree is written to a scratch folder, archived with
// chosen options, opened, and compared with the known content or with what 7z extracts. archive_of
// leaves the path of its newest archive in archive_, which extraction and further 7z commands use,
// so they belong after the call they refer to. Other tests change, cut or differently encode the
// archive bytes and look at whether open refuses them. Fixed seeds repeat the same content on
// every run.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// Compressible but not trivial: words from a small vocabulary.
std::string text_bytes(std::size_t n, unsigned seed) {
  // The modulus in the loop below has to match the number of words here.
  static const char* words[] = {"zintra ", "message ", "install ", "folder ", "\n", "0123 ", "payload "};
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < n) s += words[gen() % 7];
  // The loop can overshoot by part of a word; this cuts back to exactly n.
  s.resize(n);
  return s;
}

// Copies the entries into plain strings, so that they compare directly with a tree from 7z.
std::map<std::string, std::string> decoded(const zip_pack& pack) {
  std::map<std::string, std::string> out;
  for (const auto& [name, file] : pack.files)
    out[name.toStdString()] = std::string(static_cast<const char*>(file->data), static_cast<std::size_t>(file->size));
  return out;
}

class zip_pack_test : public ::testing::Test {
 protected:
  // Archives `files` with `options` and returns the archive's bytes.
  std::string archive_of(const std::map<std::string, std::string>& files, const std::string& options) {
    // The counter rises only on the next line, so the first call uses tree0 with a0.7z and the
    // second tree1 with a1.7z. Reusing a name would mix in files of an earlier call, as 7z adds to
    // an archive that already exists.
    std::string tree = work_.path() + "/tree" + std::to_string(count_);
    archive_ = work_.path() + "/a" + std::to_string(count_++) + ".7z";
    write_tree(tree, files);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(make_archive(tree, archive_, options)) << options;
    return read_bytes(archive_);
  }
  static bool open(zip_pack& pack, const std::string& bytes) {
    return pack.open(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }

  scratch_folder work_;
  std::string archive_;
  int count_ = 0;
};

// Mixes random with repetitive content, and adds an empty file, an empty folder and a name whose
// characters need one UTF-16 unit or, for the last one before the extension, a surrogate pair. It
// is built once and shared.
const std::map<std::string, std::string>& sample_tree() {
  static const std::map<std::string, std::string> tree = {
      {"zintra.exe", random_bytes(70000, 1)},
      {"libs/core.dll", random_bytes(30000, 2) + text_bytes(50000, 3)},
      {"libs/media.dll", text_bytes(120000, 4)},
      {"translations/ru.qm", text_bytes(3000, 5)},
      {"translations/en.qm", text_bytes(2000, 6)},
      {"empty.flag", ""},
      {"empty folder/", ""},
      {"Names/\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe2\x82\xac \xf0\x9f\x98\x80.txt", "unicode"},
  };
  return tree;
}

// The reader's output equals what `7z x` extracts, for the layouts the
// payload can take.
TEST_F(zip_pack_test, decodes_what_7z_extracts) {
  const char* layouts[] = {
      "-m0=LZMA -mf=off",                       // the payload's form: solid, packed headers
      "-m0=LZMA -mf=off -ms=100k",              // several solid blocks
      "-m0=LZMA -mf=off -ms=off",               // one folder per file
      "-m0=LZMA -mf=off -mhc=off",              // plain headers
      "-m0=Copy -mhc=off",                      // stored
      "-m0=Copy",                               // stored, LZMA-packed headers
      "-m0=LZMA:d=64k:lc=0:lp=2:pb=2 -mf=off",  // other coder properties
  };
  for (const char* options : layouts) {
    SCOPED_TRACE(options);
    std::string bytes = archive_of(sample_tree(), options);
    zip_pack pack;
    ASSERT_TRUE(open(pack, bytes));
    auto expected = extract_with_7z(archive_);
    // An empty expectation would let a pack without entries pass.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(decoded(pack), expected);
  }
}

TEST_F(zip_pack_test, directories_give_no_entry_and_empty_files_size_zero) {
  std::string bytes = archive_of({{"dir/", ""}, {"dir/inner/", ""}, {"dir/zero", ""}, {"one", "1"}}, "-m0=LZMA");
  zip_pack pack;
  ASSERT_TRUE(open(pack, bytes));
  ASSERT_EQ(pack.files.size(), 2u);
  ASSERT_TRUE(pack.files.count("dir/zero"));
  EXPECT_EQ(pack.files.at("dir/zero")->size, 0);
  EXPECT_EQ(pack.files.at("one")->size, 1);
}

TEST_F(zip_pack_test, archive_without_entries_opens_empty) {
  archive_of({{"only", "x"}}, "-m0=LZMA");
  ASSERT_TRUE(run("7z d -bd -y " + shell_quoted(archive_) + " only"));
  std::string bytes = read_bytes(archive_);
  // What remains is the signature header alone: 8 bytes of signature and version, 4 of CRC, and 20
  // for the next header's offset, size and CRC.
  ASSERT_EQ(bytes.size(), 32u);
  zip_pack pack;
  EXPECT_TRUE(open(pack, bytes));
  EXPECT_TRUE(pack.files.empty());
}

// No file has content here, so the archive has entries but no data to decode.
TEST_F(zip_pack_test, only_empty_files_and_folders) {
  std::string bytes = archive_of({{"a/", ""}, {"b", ""}}, "-m0=LZMA");
  zip_pack pack;
  ASSERT_TRUE(open(pack, bytes));
  ASSERT_EQ(pack.files.size(), 1u);
  EXPECT_EQ(pack.files.begin()->first, "b");
}

TEST_F(zip_pack_test, first_of_duplicate_paths_stays) {
  archive_of({{"a.txt", "first"}, {"b.txt", "second"}}, "-m0=LZMA -mhc=off");
  // Renaming inside the archive is the way to get two entries with one path, since a folder on
  // disk cannot hold them.
  ASSERT_TRUE(run("7z rn -bd -y " + shell_quoted(archive_) + " b.txt a.txt"));
  zip_pack pack;
  // The bytes are a temporary that is gone after this statement, so the content compared below
  // must not point into them.
  ASSERT_TRUE(open(pack, read_bytes(archive_)));
  ASSERT_EQ(pack.files.size(), 1u);
  // 7-Zip stores the files sorted by name within the block: "a.txt" came first.
  EXPECT_EQ(decoded(pack).at("a.txt"), "first");
}

TEST_F(zip_pack_test, map_orders_by_utf16_code_units) {
  std::string bytes = archive_of({{"b", "1"}, {"a", "2"}, {"B", "3"}, {"_", "4"}}, "-m0=LZMA");
  zip_pack pack;
  ASSERT_TRUE(open(pack, bytes));
  std::vector<QString> order;
  for (const auto& item : pack.files) order.push_back(item.first);
  // The units are B 0x42, _ 0x5F, a 0x61 and b 0x62. The underscore lies between the cases, so any
  // order that ignores case would move it to one end.
  EXPECT_EQ(order, (std::vector<QString>{"B", "_", "a", "b"}));
}

// No damaged archive is ever reported as read with wrong content: every
// flipped byte either fails the open or leaves the content unchanged.
TEST_F(zip_pack_test, flipped_bytes_never_yield_wrong_content) {
  for (const char* options : {"-m0=LZMA -mf=off", "-m0=LZMA -mf=off -mhc=off", "-m0=Copy -mhc=off"}) {
    SCOPED_TRACE(options);
    std::string bytes = archive_of({{"x.txt", text_bytes(3000, 7)}, {"y.bin", random_bytes(300, 8)}}, options);
    const auto expected = extract_with_7z(archive_);
    int failures = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::string damaged = bytes;
      // Flips one bit in a copy; the file on disk stays whole, so expected remains valid for every
      // round.
      damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
      zip_pack pack;
      if (open(pack, damaged)) {
        EXPECT_EQ(decoded(pack), expected) << "flipped byte " << i;
      } else {
        ++failures;
      }
    }
    // Some bytes may change without effect, so not every flip must fail. The floor of one half
    // still catches a reader that hardly notices damage.
    EXPECT_GT(failures, static_cast<int>(bytes.size()) / 2);
  }
}

TEST_F(zip_pack_test, flipped_byte_in_packed_stream_fails) {
  std::string bytes = archive_of({{"x.txt", text_bytes(5000, 9)}}, "-m0=LZMA -mf=off");
  // Offset 32 is where the packed data starts, so this hits its 41st byte, well inside what 5000
  // bytes of random words pack to.
  bytes[32 + 40] = static_cast<char>(bytes[32 + 40] ^ 0x01);
  zip_pack pack;
  EXPECT_FALSE(open(pack, bytes));
}

TEST_F(zip_pack_test, every_cut_short_archive_fails) {
  for (const char* options : {"-m0=LZMA -mf=off", "-m0=Copy -mhc=off"}) {
    std::string bytes = archive_of({{"x.txt", text_bytes(2000, 10)}, {"e", ""}}, options);
    // 7z keeps its header behind the packed data, so every shorter prefix lacks at least part of
    // it. The range includes length 0.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      zip_pack pack;
      EXPECT_FALSE(pack.open(bytes.data(), static_cast<std::uint32_t>(n))) << options << " cut to " << n;
    }
  }
}

// What the reader does not take fails to open.
TEST_F(zip_pack_test, other_coders_and_filters_fail) {
  // The last two differ in where the reader meets the encryption: a password alone covers the
  // content, while -mhe=on hides the header too.
  const char* refused[] = {
      "-m0=LZMA2",
      "-m0=BCJ -m1=LZMA",
      "-mf=BCJ -m0=LZMA",
      "-m0=PPMd",
      "-m0=BZip2",
      "-m0=Deflate",
      "-m0=LZMA -psecret",
      "-m0=LZMA -psecret -mhe=on",
  };
  for (const char* options : refused) {
    SCOPED_TRACE(options);
    std::string bytes = archive_of({{"program.exe", random_bytes(5000, 11) + text_bytes(5000, 12)}}, options);
    zip_pack pack;
    EXPECT_FALSE(open(pack, bytes));
  }
}

TEST_F(zip_pack_test, large_solid_blocks_decode_in_parallel) {
  std::map<std::string, std::string> tree;
  for (int i = 0; i < 24; ++i)
    tree["part" + std::to_string(i) + ".bin"] = random_bytes(100000, 100 + i) + text_bytes(400000, 200 + i);
  // Each file has 500000 bytes, so a 1 MiB block takes about two and the 24 files spread over
  // roughly twelve blocks.
  std::string bytes = archive_of(tree, "-m0=LZMA:d=1m -mf=off -ms=1m");
  zip_pack pack;
  ASSERT_TRUE(open(pack, bytes));
  EXPECT_EQ(decoded(pack), tree);
}

TEST_F(zip_pack_test, not_an_archive_fails) {
  zip_pack pack;
  // The text starts with the first two signature bytes and is longer than 32 bytes, so its length
  // alone is no ground for refusal.
  std::string junk = "7z but not an archive at all, only some bytes of text";
  EXPECT_FALSE(open(pack, junk));
  EXPECT_FALSE(pack.open(nullptr, 0));
}

}  // namespace
