#pragma once
// One end of the local command channel. A server peer listens on the
// channel's pipe and answers one command per connection; a client peer sends
// the four requests, each on a fresh connection, and answers through signals.
// The peer, its server and its connections belong to the thread that created
// the peer, which must run an event loop while requests are in flight.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

class QLocalServer;
class QWidget;

namespace Utils {

class LocalConnection;

// The reply to "shutdown_process" and to every text that is not a command.
extern const QByteArray command_reply;
// The prefix of a URL command: "execute_url_command:".
extern const QString url_command_prefix;

class LocalPeer : public QObject {
  Q_OBJECT

 public:
  // Server connections that may wait for their request at the same time; a
  // new one beyond this ends the one that has waited longest.
  static constexpr int max_waiting_connections = 64;

  LocalPeer(QObject* _parent, bool _isServer, bool _useOldPipeName);
  ~LocalPeer() override;

  void setMainWindow(QWidget* _window);

  void getProcessId();
  void getHwndAndActivate();
  void shutdownProcess();
  void sendSchemeUrl(QStringView _url);

  // True while this server peer listens on its pipe.
  bool isListening() const;

 Q_SIGNALS:
  void commandSent();
  void hwndReceived(uint _hwnd);
  void processIdReceived(uint _processId);
  void schemeUrl(const QString& _url);
  void needActivate();
  void error();

 private Q_SLOTS:
  void receiveConnection();

 private:
  void listen();
  void processCommand(LocalConnection* _connection, const QString& _command);
  LocalConnection* startRequest(bool _waitReply);
  void dropOldestWaiting();

  QWidget* main_window = nullptr;
  QLocalServer* server = nullptr;
  bool use_old_pipe_name;
  QList<QPointer<LocalConnection>> waiting;
};

}  // namespace Utils
