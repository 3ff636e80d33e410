/*
 * Carries one message over a local socket, framed by a length or of a size agreed beforehand.
 * sendCommand connects and writes once connected; without a reply to wait for, the written byte
 * count then closes the connection. On the receiving side onReadyRead gathers the message and
 * emits dataReady once. A single-shot timer limits the wait, and the object deletes itself through
 * releaseLater when the connection ends, so holders must not use it after that.
 */
#include "utils/local_connection.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QLoggingCategory>
#include <QTimer>

#include "utils/pipe_name.h"

namespace Utils {
namespace {

constexpr int timeout_ms = 2000;
constexpr QDataStream::Version stream_version = QDataStream::Qt_5_15;
static_assert(stream_version == 19, "the channel's framing is stream version 19");

const QLoggingCategory& localPeerCategory() {
  static const QLoggingCategory category("localPeer");
  return category;
}

}  // namespace

LocalConnection::LocalConnection(QLocalSocket* _socket, bool _wait_reply)
    : socket(_socket), timer(new QTimer(this)), wait_reply(_wait_reply) {
  // As a child, the socket is destroyed together with this connection.
  socket->setParent(this);
  // A socket handed over already connected will not emit connected again; without this line
  // onTimeout would take it for one that never connected.
  was_connected = socket->state() == QLocalSocket::ConnectedState;
  connect(socket, &QLocalSocket::connected, this, [this]() { was_connected = true; });
  connect(socket, &QLocalSocket::disconnected, this, &LocalConnection::onDisconnected);
  connect(socket, &QLocalSocket::readyRead, this, &LocalConnection::onReadyRead);
  connect(socket, &QLocalSocket::errorOccurred, this, &LocalConnection::onSocketError);
  // When a reply is awaited, finished writing must not close the socket. bytes_written then stays
  // uncounted, which is why onDisconnected tests wait_reply before comparing sizes.
  if (!wait_reply) connect(socket, &QLocalSocket::bytesWritten, this, &LocalConnection::onBytesWritten);
  timer->setInterval(timeout_ms);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, &LocalConnection::onTimeout);
  qCDebug(localPeerCategory) << this << "created";
}

LocalConnection::~LocalConnection() {
  if (quit_on_disconnect) QCoreApplication::exit(0);
  qCDebug(localPeerCategory) << this << "deleted";
}

void LocalConnection::sendCommand(const QString& _command) {
  // Connected before the attempt starts, since a local socket can connect within the call itself.
  // The command is captured by value because it is written after this method may have returned.
  connect(socket, &QLocalSocket::connected, this, [this, _command]() { onConnected(_command); });
  connectToServer();
  timer->start(timeout_ms);
}

void LocalConnection::connectToServer() {
  qCDebug(localPeerCategory) << this << "going to connect";
  socket->connectToServer(localServerName(pipeName(use_old_pipe_name)), QIODevice::ReadWrite);
}

void LocalConnection::disconnectFromServer() {
  qCDebug(localPeerCategory) << this << "going to disconnect";
  socket->disconnectFromServer();
}

// Any size other than -1 makes onReadyRead take the incoming bytes as a bare body without a length
// prefix, the form writeRaw sends.
void LocalConnection::setExpectedSize(int _size) { expected_size = _size; }

void LocalConnection::setQuitOnDisconnect() { quit_on_disconnect = true; }

void LocalConnection::setUseOldPipeName(bool _old) { use_old_pipe_name = _old; }

void LocalConnection::writeRaw(const char* _data, int _size) {
  size_to_write = _size;
  QDataStream out(socket);
  out.setVersion(stream_version);
  out.writeRawData(_data, _size);
}

void LocalConnection::writeMessage(const QString& _message) { writeRequest(_message); }

void LocalConnection::onConnected(const QString& _command) {
  qCDebug(localPeerCategory) << this << "connected";
  writeRequest(_command);
}

void LocalConnection::writeRequest(const QString& _text) {
  const QByteArray utf8 = _text.toUtf8();
  size_to_write = utf8.size();
  QDataStream out(socket);
  out.setVersion(stream_version);
  // writeBytes puts a four-byte big-endian length before the data: "ping" goes out as 00 00 00 04
  // and then its four letters.
  out.writeBytes(utf8.constData(), static_cast<uint>(utf8.size()));
}

void LocalConnection::onReadyRead() {
  if (delivered) {
    socket->readAll();  // one message per connection; whatever follows it is dropped
    return;
  }
  const qint64 needed = expected_size == -1 ? 4 : expected_size;
  // Returning early consumes nothing; the bytes stay in the socket's buffer until the next
  // readyRead.
  if (socket->bytesAvailable() < needed) return;
  if (expected_size == -1) {
    QDataStream in(socket);
    in.setVersion(stream_version);
    qint32 length = -1;
    in >> length;
    // The length is checked before any body is awaited. It is read as signed, so a prefix of 2^31
    // or more shows up as negative and is refused too.
    if (length < 0 || length > max_request_size) {
      refuseRequest(length);
      return;
    }
    // Remembered across calls, since the prefix is now consumed. If length 10 arrives with 6 body
    // bytes, this call returns, and the next one waits for 10 without reading a prefix again.
    expected_size = length;
    if (socket->bytesAvailable() == 0 || socket->bytesAvailable() < expected_size) return;
  }
  qCDebug(localPeerCategory) << this << "all needed" << expected_size << "bytes read";
  timer->stop();
  // Set before the signal, so that a readyRead arriving while a receiver runs cannot deliver a
  // second message.
  delivered = true;
  const QByteArray data = socket->readAll();
  emit dataReady(data);
}

void LocalConnection::refuseRequest(qint32 _length) {
  qCDebug(localPeerCategory) << this << "error: refused length" << _length;
  timer->stop();
  delivered = true;
  emit error();
  socket->abort();
  // Covers a socket that was already unconnected, for which abort brings no disconnected signal;
  // release_scheduled keeps the two paths from releasing twice.
  if (socket->state() == QLocalSocket::UnconnectedState) releaseLater();
}

void LocalConnection::onBytesWritten(qlonglong _bytes) {
  // One message may be reported in several portions, so they are summed.
  bytes_written += _bytes;
  if (bytes_written >= size_to_write) {
    qCDebug(localPeerCategory) << this << "all needed" << bytes_written << "bytes written";
    disconnectFromServer();
  }
}

void LocalConnection::onDisconnected() {
  qCDebug(localPeerCategory) << this << "disconnected";
  if (!wait_reply && bytes_written < size_to_write) {
    qCDebug(localPeerCategory) << this << "error: disconnected before all needed" << size_to_write
                               << "bytes were written";
    emit error();
  }
  // exit only tells the event loop to return, so the signal and the release below still happen.
  if (quit_on_disconnect) QCoreApplication::exit(0);
  emit disconnected();
  releaseLater();
}

void LocalConnection::onSocketError(QLocalSocket::LocalSocketError _error) {
  qCDebug(localPeerCategory) << this << "error" << _error << "-" << socket->errorString();
  emit error();
  disconnectFromServer();
}

void LocalConnection::onError() {
  emit error();
  disconnectFromServer();
}

void LocalConnection::onTimeout() {
  qCDebug(localPeerCategory) << this << "timed out";
  emit error();
  disconnectFromServer();
  // An attempt that never connected gets no disconnection: release it now.
  if (!was_connected) {
    socket->abort();
    releaseLater();
  }
}

void LocalConnection::releaseLater() {
  if (release_scheduled) return;
  release_scheduled = true;
  deleteLater();
}

}  // namespace Utils
