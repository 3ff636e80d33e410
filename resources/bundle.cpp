#include "resources/bundle.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QList>

// Defined by the resource compiler's output; a static initialiser there
// registers the bundle. Referring to it keeps that object in every link.
int qInitResources_zintra();

namespace resources {

int (*volatile keep_bundle)() = &qInitResources_zintra;

bool bundle_present() { return QFile::exists(QStringLiteral(":/styles/styles.qss")); }

QStringList missing_image_readers() {
  const QList<QByteArray> formats = QImageReader::supportedImageFormats();
  QStringList missing;
  for (const char* needed : {"ico", "jpeg"}) {
    if (!formats.contains(QByteArray(needed))) missing << QString::fromLatin1(needed);
  }
  return missing;
}

}  // namespace resources
