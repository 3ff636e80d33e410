// The resource bundle: its files, the artwork's sizes, the icon, the fonts.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QResource>

#include "resources/bundle.h"

namespace {

// The 30 is a total over the five trees. Adding or removing a resource means changing it, while a
// file moved from one of these prefixes to another leaves the sum as it was.
TEST(resources, thirty_files_under_five_prefixes) {
  int count = 0;
  for (const char* prefix : {":/fonts", ":/images", ":/product", ":/styles", ":/translations"}) {
    QDirIterator it(prefix, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      ++count;
    }
  }
  EXPECT_EQ(count, 30);
}

// An empty list means that no needed image format lacks a reader. The decoding tests below depend
// on that, so a failure here explains theirs.
TEST(resources, image_readers_are_present) { EXPECT_TRUE(resources::missing_image_readers().isEmpty()); }

// Sizes are listed for each file because they are not exact multiples of the 100 variant: 172 x
// 152 times 1.25 gives 215 x 190, but 494 times 1.25 is 617.5 while the file is 619 wide. New
// artwork needs its real size entered here.
TEST(resources, scale_variants_decode_at_their_sizes) {
  struct variant {
    const char* path;
    int width, height;
  };
  const variant variants[] = {
      {":/images/content_illustration_facepalm_100.jpg", 172, 152},
      {":/images/content_illustration_facepalm_125.jpg", 215, 190},
      {":/images/content_illustration_facepalm_150.jpg", 258, 228},
      {":/images/content_illustration_facepalm_200.jpg", 344, 304},
      {":/images/install_screen_100.png", 494, 247},
      {":/images/install_screen_125.png", 619, 310},
      {":/images/install_screen_150.png", 742, 371},
      {":/images/install_screen_200.png", 988, 494},
      {":/product/content_logo_100.png", 100, 100},
      {":/product/content_logo_125.png", 125, 125},
      {":/product/content_logo_150.png", 150, 150},
      {":/product/content_logo_200.png", 200, 200},
  };
  for (const variant& v : variants) {
    const QImage image(v.path);
    // An image that fails to load is null, so the loop stops here and names the file instead of
    // reporting a misleading size mismatch.
    ASSERT_FALSE(image.isNull()) << v.path;
    EXPECT_EQ(image.size(), QSize(v.width, v.height)) << v.path;
  }
}

// The icon file holds one square image with alpha for each size. The reader steps through them by
// index, and the sides are sorted before the comparison, so their order inside the file does not
// matter. QIcon is then asked separately, as it builds its own list of sizes from the same file.
TEST(resources, window_icon_offers_nine_sizes) {
  QImageReader reader(":/product/installer.ico");
  ASSERT_TRUE(reader.canRead());
  QList<int> sides;
  for (int i = 0; i < reader.imageCount(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_TRUE(image.hasAlphaChannel());
    sides << image.width();
  }
  std::sort(sides.begin(), sides.end());
  EXPECT_EQ(sides, (QList<int>{16, 22, 24, 32, 48, 64, 96, 128, 256}));
  EXPECT_EQ(QIcon(":/product/installer.ico").availableSizes().size(), 9);
}

// addApplicationFont returns -1 when a font cannot be loaded, so the ids are checked before they
// are used to look up families. Regular and bold share one family name, which lets a style sheet
// pick between them by weight alone.
TEST(resources, fonts_carry_their_families) {
  const int regular = QFontDatabase::addApplicationFont(":/fonts/SourceSansPro_Regular");
  const int bold = QFontDatabase::addApplicationFont(":/fonts/SourceSansPro_Bold");
  const int text = QFontDatabase::addApplicationFont(":/fonts/SFProText_Regular");
  ASSERT_GE(regular, 0);
  ASSERT_GE(bold, 0);
  ASSERT_GE(text, 0);
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(regular), QStringList{"Source Sans Pro"});
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(bold), QStringList{"Source Sans Pro"});
  // SF Pro Text has no free files; Inter, drawn after it, takes its place.
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(text), QStringList{"Inter"});
}

// Compression is set for each resource when the bundle is built, and Qt unpacks it on reading, so
// a changed setting would not show in the other tests. The stored group is checked by one file
// from each of four prefixes.
TEST(resources, icon_and_common_sheet_are_compressed_the_rest_stored) {
  for (const char* path : {":/product/installer.ico", ":/styles/styles.qss"})
    EXPECT_EQ(QResource(path).compressionAlgorithm(), QResource::ZlibCompression) << path;
  for (const char* path : {":/product/styles.qss", ":/translations/ru.qm", ":/images/install_screen_100.png",
                           ":/fonts/SourceSansPro_Regular"})
    EXPECT_EQ(QResource(path).compressionAlgorithm(), QResource::NoCompression) << path;
}

}  // namespace
