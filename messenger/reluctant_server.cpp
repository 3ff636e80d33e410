/*
 * Listens on a named local socket and wraps each incoming connection in a LocalConnection, whose
 * requests reach a lambda that replies with the process ID or stays silent.
 */
#include "messenger/reluctant_server.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include "utils/local_connection.h"

namespace messenger {

reluctant_server::reluctant_server(const QString& name, bool answer_process_id_)
    : answer_process_id(answer_process_id_) {
  server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server, &QLocalServer::newConnection, this, &reluctant_server::accept);
  server.listen(name);
}

void reluctant_server::accept() {
  QLocalSocket* socket = server.nextPendingConnection();
  if (!socket) return;
  auto* connection = new Utils::LocalConnection(socket, false);
  connect(connection, &Utils::LocalConnection::dataReady, this, [this, connection](const QByteArray& data) {
    if (!answer_process_id || data != "get_process_id") return;
    const quint32 pid = static_cast<quint32>(QCoreApplication::applicationPid());
    // The reply is four raw bytes in the machine's own byte order, without any text.
    connection->writeRaw(reinterpret_cast<const char*>(&pid), sizeof pid);
  });
}

}  // namespace messenger
