#pragma once
// A request or reply as the command channel carries it: a big-endian 32-bit
// length, then the bytes.

#include <QByteArray>
#include <QDataStream>

namespace zintra_test {

inline QByteArray frame(const QByteArray& text) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.writeBytes(text.constData(), static_cast<uint>(text.size()));
  return bytes;
}

}  // namespace zintra_test
