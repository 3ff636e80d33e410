/*
 * Runs both ends of a local command channel. On the server side each accepted socket is wrapped in
 * a connection that waits in a bounded list until its request arrives; the text is then matched
 * against the known commands, which write a reply or emit a signal. On the client side each
 * request opens its own connection, hooks up its signals first and sends last, so results arrive
 * asynchronously. Both sides share the command strings and reply sizes, which must change
 * together.
 */
#include "utils/local_peer.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cstring>

#include "utils/local_connection.h"
#include "utils/pipe_name.h"

namespace Utils {

// fromRawData does not copy: the array points at the literal, which lives as long as the program,
// and the 6 leaves out its closing nul.
const QByteArray command_reply = QByteArray::fromRawData("zintra", 6);
const QString url_command_prefix = QStringLiteral("execute_url_command:");

namespace {

const QString get_process_id = QStringLiteral("get_process_id");
const QString get_hwnd_and_activate = QStringLiteral("get_hwnd_and_activate");
const QString shutdown_process = QStringLiteral("shutdown_process");

// Copies at most four bytes in host byte order, so a two-byte reply leaves the rest of the value
// zero and an empty one gives 0.
uint first_four_bytes(const QByteArray& _data) {
  uint value = 0;
  std::memcpy(&value, _data.constData(), std::min<std::size_t>(sizeof value, static_cast<std::size_t>(_data.size())));
  return value;
}

// True when a live server already answers on `_name`.
bool someone_serves(const QString& _name) {
  QLocalSocket probe;
  probe.connectToServer(_name);
  const bool alive = probe.state() == QLocalSocket::ConnectedState || probe.waitForConnected(100);
  probe.abort();
  return alive;
}

}  // namespace

LocalPeer::LocalPeer(QObject* _parent, bool _isServer, bool _useOldPipeName)
    : QObject(_parent), use_old_pipe_name(_useOldPipeName) {
  if (_isServer) listen();
}

LocalPeer::~LocalPeer() = default;

void LocalPeer::listen() {
  server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server, &QLocalServer::newConnection, this, &LocalPeer::receiveConnection);
  // With access options set, listening replaces the socket file even of a
  // server that is still alive; a name that a live server answers is not taken.
  const QString name = localServerName(pipeName(use_old_pipe_name));
  if (name.isEmpty() || someone_serves(name)) return;
  server->listen(name);
}

bool LocalPeer::isListening() const { return server && server->isListening(); }

void LocalPeer::setMainWindow(QWidget* _window) { main_window = _window; }

void LocalPeer::receiveConnection() {
  QLocalSocket* socket = server->nextPendingConnection();
  if (!socket) return;
  // Making room before appending keeps the list within its limit: 64 entries shrink to 63, then
  // the new one is added.
  dropOldestWaiting();
  auto* connection = new LocalConnection(socket, false);
  waiting.append(connection);
  connect(connection, &LocalConnection::dataReady, this, [this, connection](const QByteArray& _data) {
    // Once its request is in, a connection no longer counts as waiting and cannot be dropped to
    // make room.
    waiting.removeAll(connection);
    const int nul = _data.indexOf('\0');
    processCommand(connection, QString::fromUtf8(nul < 0 ? _data : _data.left(nul)));
  });
}

void LocalPeer::dropOldestWaiting() {
  // Entries are weak pointers that turn null when a connection is deleted. Clearing those first
  // means live connections are not ended on their account and takeFirst yields no null.
  waiting.removeAll(nullptr);
  while (waiting.size() >= max_waiting_connections) waiting.takeFirst()->disconnectFromServer();
}

void LocalPeer::processCommand(LocalConnection* _connection, const QString& _command) {
  if (_command == get_process_id) {
    const quint32 pid = static_cast<quint32>(QCoreApplication::applicationPid());
    _connection->writeRaw(reinterpret_cast<const char*>(&pid), sizeof pid);
    return;
  }
  if (_command == get_hwnd_and_activate) {
    quint32 hwnd = 0;
    if (main_window) {
      hwnd = static_cast<quint32>(main_window->winId());
      emit needActivate();
    }
    _connection->writeRaw(reinterpret_cast<const char*>(&hwnd), sizeof hwnd);
    return;
  }
  // The prefix is 20 characters long; with nothing after it the text falls through to the general
  // reply below.
  if (_command.startsWith(url_command_prefix) && _command.size() > url_command_prefix.size()) {
    emit schemeUrl(_command.mid(url_command_prefix.size()));
    return;
  }
  // Set before the reply is written, so the flag is already in place when the client reads the
  // reply and disconnects.
  if (_command == shutdown_process) _connection->setQuitOnDisconnect();
  _connection->writeRaw(command_reply.constData(), command_reply.size());
}

LocalConnection* LocalPeer::startRequest(bool _waitReply) {
  auto* connection = new LocalConnection(new QLocalSocket(), _waitReply);
  connection->setUseOldPipeName(use_old_pipe_name);
  connect(connection, &LocalConnection::error, this, &LocalPeer::error);
  return connection;
}

void LocalPeer::getProcessId() {
  LocalConnection* connection = startRequest(true);
  connect(connection, &LocalConnection::dataReady, this, [this, connection](const QByteArray& _data) {
    emit processIdReceived(first_four_bytes(_data));
    connection->disconnectFromServer();
  });
  connection->setExpectedSize(4);
  connection->sendCommand(get_process_id);
}

void LocalPeer::getHwndAndActivate() {
  LocalConnection* connection = startRequest(true);
  connect(connection, &LocalConnection::dataReady, this, [this, connection](const QByteArray& _data) {
    emit hwndReceived(first_four_bytes(_data));
    connection->disconnectFromServer();
  });
  connection->setExpectedSize(4);
  connection->sendCommand(get_hwnd_and_activate);
}

void LocalPeer::shutdownProcess() {
  LocalConnection* connection = startRequest(true);
  connect(connection, &LocalConnection::dataReady, this, [this, connection](const QByteArray& _data) {
    if (_data == command_reply) emit commandSent();
    connection->disconnectFromServer();
  });
  connection->setExpectedSize(command_reply.size());
  connection->sendCommand(shutdown_process);
}

void LocalPeer::sendSchemeUrl(QStringView _url) {
  LocalConnection* connection = startRequest(false);
  // The URL branch of processCommand writes no reply, so completion is taken from the disconnect.
  connect(connection, &LocalConnection::disconnected, this, &LocalPeer::commandSent);
  connection->sendCommand(url_command_prefix + _url.toString());
}

}  // namespace Utils
