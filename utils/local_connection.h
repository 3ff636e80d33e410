#pragma once
// One connection of the local command channel, used on both ends: it owns its
// socket and a 2000 ms time-out, writes a request as a length-prefixed UTF-8
// text (4-byte big-endian length), reads either such a request (server) or a
// raw reply of a preset size (client), and reports through dataReady,
// disconnected and error. Nobody owns a connection: it deletes itself once its
// socket has disconnected, or once its time-out has fired after a connection
// attempt that never connected.

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>

class QTimer;

namespace Utils {

class LocalConnection : public QObject {
  Q_OBJECT

 public:
  // Requests longer than this are refused: the connection ends at once.
  static constexpr qint32 max_request_size = 1024 * 1024;

  LocalConnection(QLocalSocket* _socket, bool _wait_reply);
  ~LocalConnection() override;

  // Connects, writes `_command` as a request once connected, starts the time-out.
  void sendCommand(const QString& _command);
  void connectToServer();
  void disconnectFromServer();
  void setExpectedSize(int _size);
  void setQuitOnDisconnect();
  void setUseOldPipeName(bool _old);
  // Writes `_size` bytes unframed; they are what this side has to write.
  void writeRaw(const char* _data, int _size);
  // Writes `_message` as a framed request.
  void writeMessage(const QString& _message);

 Q_SIGNALS:
  void dataReady(const QByteArray& _data);
  void disconnected();
  void error();

 public Q_SLOTS:
  void onBytesWritten(qlonglong _bytes);

 private Q_SLOTS:
  void onReadyRead();
  void onDisconnected();
  void onError();

 private:
  void onConnected(const QString& _command);
  void onSocketError(QLocalSocket::LocalSocketError _error);
  void onTimeout();
  void writeRequest(const QString& _text);
  void refuseRequest(qint32 _length);
  void releaseLater();

  QLocalSocket* socket;
  qint64 bytes_written = 0;
  qint32 expected_size = -1;
  qint32 size_to_write = 0;
  bool quit_on_disconnect = false;
  bool use_old_pipe_name = false;
  QTimer* timer;
  bool wait_reply;
  bool was_connected = false;
  bool release_scheduled = false;
  bool delivered = false;
};

}  // namespace Utils
