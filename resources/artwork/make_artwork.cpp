// Draws the installer's artwork into a folder at build time: the brand logo
// and the progress slide (PNG), the error-page illustration (JPEG), each in
// its four scale variants, and the window icon (ICO, nine sizes). Everything
// is drawn from vector shapes at the target size, so every variant is sharp.
//
//   make_artwork <output folder>

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

const QColor brand_green(0x21, 0xD8, 0x6A);
const QColor dark_green(0x14, 0x9E, 0x4C);
const QColor page_grey(0xF5, 0xF6, 0xFA);
const QColor ink(0x2E, 0x34, 0x40);

// The pixel sizes of each scale variant.
struct scale_variant {
  const char* suffix;
  int logo;
  QSize slide;
  QSize illustration;
};
const scale_variant variants[] = {
    {"100", 100, {494, 247}, {172, 152}},
    {"125", 125, {619, 310}, {215, 190}},
    {"150", 150, {742, 371}, {258, 228}},
    {"200", 200, {988, 494}, {344, 304}},
};

// The brand mark: a green speech bubble holding a white "Z", in a square of side `side`.
void draw_logo(QPainter& p, double side) {
  p.setRenderHint(QPainter::Antialiasing);
  const double u = side / 100.0;
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(6 * u, 8 * u, 88 * u, 72 * u), 26 * u, 26 * u);
  QPainterPath tail;
  tail.moveTo(22 * u, 70 * u);
  tail.lineTo(16 * u, 94 * u);
  tail.lineTo(44 * u, 76 * u);
  tail.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(brand_green);
  p.drawPath(bubble.united(tail));

  QPainterPath z;
  z.moveTo(32 * u, 26 * u);
  z.lineTo(68 * u, 26 * u);
  z.lineTo(68 * u, 35 * u);
  z.lineTo(45 * u, 55 * u);
  z.lineTo(68 * u, 55 * u);
  z.lineTo(68 * u, 64 * u);
  z.lineTo(32 * u, 64 * u);
  z.lineTo(32 * u, 55 * u);
  z.lineTo(55 * u, 35 * u);
  z.lineTo(32 * u, 35 * u);
  z.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(z);
}

QImage logo_image(int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  draw_logo(p, side);
  return image;
}

void draw_person(QPainter& p, const QRectF& tile, const QColor& shirt, const QColor& skin) {
  const double s = tile.height();
  const QPointF c = tile.center();
  p.setPen(Qt::NoPen);
  p.setBrush(shirt);
  p.drawEllipse(QRectF(c.x() - 0.32 * s, c.y() + 0.12 * s, 0.64 * s, 0.6 * s));
  p.setBrush(skin);
  p.drawEllipse(QRectF(c.x() - 0.16 * s, c.y() - 0.28 * s, 0.32 * s, 0.34 * s));
}

// The progress slide: a laptop with a video call and a shared screen, and a phone beside it.
QImage slide_image(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size.width() / 494.0, size.height() / 247.0);

  // Laptop lid and screen.
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(92, 20, 280, 184), 12, 12);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(102, 30, 260, 164));
  // Laptop base.
  p.setBrush(QColor(0xC9, 0xCE, 0xD8));
  QPainterPath base;
  base.moveTo(66, 204);
  base.lineTo(398, 204);
  base.lineTo(384, 222);
  base.lineTo(80, 222);
  base.closeSubpath();
  p.drawPath(base);
  p.setBrush(QColor(0xA9, 0xAF, 0xBC));
  p.drawRoundedRect(QRectF(204, 204, 56, 6), 3, 3);

  // Shared screen: a chart on the left part of the laptop screen.
  p.setBrush(page_grey);
  p.drawRect(QRectF(110, 38, 156, 148));
  const double bars[] = {40, 72, 56, 96, 118};
  for (int i = 0; i < 5; ++i) {
    p.setBrush(i == 4 ? brand_green : QColor(0xB8, 0xEF, 0xCE));
    p.drawRoundedRect(QRectF(124 + i * 27, 172 - bars[i], 18, bars[i]), 3, 3);
  }
  // Two video tiles on the right.
  const QRectF tile_a(274, 38, 80, 70);
  const QRectF tile_b(274, 116, 80, 70);
  p.setBrush(QColor(0xDD, 0xF8, 0xE7));
  p.drawRoundedRect(tile_a, 6, 6);
  p.setBrush(QColor(0xE4, 0xE7, 0xF0));
  p.drawRoundedRect(tile_b, 6, 6);
  p.save();
  p.setClipRect(tile_a);
  draw_person(p, tile_a, dark_green, QColor(0xF2, 0xC1, 0x9B));
  p.restore();
  p.save();
  p.setClipRect(tile_b);
  draw_person(p, tile_b, QColor(0x5B, 0x6B, 0x8C), QColor(0xC6, 0x8C, 0x65));
  p.restore();

  // Phone with a call in progress.
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(402, 86, 70, 136), 12, 12);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(408, 98, 58, 112), 6, 6);
  const QRectF phone_tile(412, 104, 50, 70);
  p.save();
  p.setClipRect(phone_tile);
  p.setBrush(QColor(0xDD, 0xF8, 0xE7));
  p.drawRect(phone_tile);
  draw_person(p, phone_tile, dark_green, QColor(0xF2, 0xC1, 0x9B));
  p.restore();
  p.setBrush(QColor(0xE3, 0x3B, 0x3B));
  p.drawEllipse(QRectF(428, 182, 18, 18));

  // A small logo badge on the laptop lid corner.
  p.translate(20, 30);
  draw_logo(p, 56);
  return image;
}

// The error illustration: a worried face hiding behind a hand, on white.
QImage facepalm_image(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size.width() / 172.0, size.height() / 152.0);
  p.setPen(Qt::NoPen);
  p.setBrush(page_grey);
  p.drawEllipse(QRectF(18, 8, 136, 136));
  // Face.
  p.setBrush(QColor(0xFF, 0xD2, 0x5C));
  p.drawEllipse(QRectF(40, 26, 92, 92));
  // Eyebrows and closed eyes.
  QPen line(ink, 4, Qt::SolidLine, Qt::RoundCap);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(58, 58, 18, 12), 20 * 16, 140 * 16);
  p.drawArc(QRectF(96, 58, 18, 12), 20 * 16, 140 * 16);
  p.drawLine(QPointF(58, 50), QPointF(72, 44));
  p.drawLine(QPointF(114, 50), QPointF(100, 44));
  // Mouth.
  p.drawArc(QRectF(72, 92, 28, 14), 20 * 16, 140 * 16);
  // The hand over the forehead.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF2, 0xB8, 0x3C));
  QPainterPath hand;
  hand.setFillRule(Qt::WindingFill);  // the overlapping fingers and palm fill as one
  hand.addRoundedRect(QRectF(50, 30, 56, 22), 11, 11);
  for (int i = 0; i < 3; ++i) hand.addRoundedRect(QRectF(56 + i * 16, 16, 13, 30), 6.5, 6.5);
  hand.addRoundedRect(QRectF(96, 40, 44, 14), 7, 7);  // the arm
  p.drawPath(hand);
  // A drop of sweat.
  p.setBrush(QColor(0x6C, 0xB8, 0xF0));
  QPainterPath drop;
  drop.moveTo(128, 60);
  drop.cubicTo(122, 72, 122, 80, 128, 80);
  drop.cubicTo(134, 80, 134, 72, 128, 60);
  p.drawPath(drop);
  return image;
}

void put16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}
void put32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

// One icon image as a 32-bit bottom-up DIB: header, BGRA pixels, AND mask.
QByteArray dib_entry(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int side = image.width();
  const int mask_stride = ((side + 31) / 32) * 4;
  QByteArray out;
  put32(out, 40);
  put32(out, side);
  put32(out, side * 2);
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);
  put32(out, side * side * 4 + mask_stride * side);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  for (int y = side - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < side; ++x) put32(out, row[x]);  // 0xAARRGGBB stored little-endian is B, G, R, A
  }
  for (int y = side - 1; y >= 0; --y) {
    QByteArray mask_row(mask_stride, '\0');
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < side; ++x) {
      if (qAlpha(row[x]) == 0) mask_row[x / 8] = static_cast<char>(mask_row[x / 8] | (0x80 >> (x % 8)));
    }
    out.append(mask_row);
  }
  return out;
}

QByteArray icon_file(const std::vector<int>& sides) {
  std::vector<QByteArray> entries;
  for (int side : sides) entries.push_back(dib_entry(logo_image(side)));
  QByteArray out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<quint16>(sides.size()));
  quint32 offset = 6 + 16 * static_cast<quint32>(sides.size());
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const int side = sides[i];
    out.append(static_cast<char>(side >= 256 ? 0 : side));
    out.append(static_cast<char>(side >= 256 ? 0 : side));
    out.append('\0');
    out.append('\0');
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<quint32>(entries[i].size()));
    put32(out, offset);
    offset += static_cast<quint32>(entries[i].size());
  }
  for (const QByteArray& e : entries) out.append(e);
  return out;
}

bool save(const QImage& image, const QString& path, const char* format, int quality = -1) {
  if (image.save(path, format, quality)) return true;
  std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_artwork <output folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) return 1;
  bool ok = true;
  for (const scale_variant& v : variants) {
    const QString s = QString::fromLatin1(v.suffix);
    ok &= save(logo_image(v.logo), out.filePath("content_logo_" + s + ".png"), "PNG");
    ok &= save(slide_image(v.slide), out.filePath("install_screen_" + s + ".png"), "PNG");
    ok &= save(facepalm_image(v.illustration), out.filePath("content_illustration_facepalm_" + s + ".jpg"), "JPEG", 92);
  }
  QFile icon(out.filePath("installer.ico"));
  const QByteArray ico = icon_file({16, 22, 24, 32, 48, 64, 96, 128, 256});
  if (!icon.open(QIODevice::WriteOnly) || icon.write(ico) != ico.size()) {
    std::fprintf(stderr, "make_artwork: cannot write installer.ico\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
