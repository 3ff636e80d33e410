#pragma once
// A server on the channel's pipe that accepts every connection and reads its
// request but answers at most "get_process_id": the stand-in of a messenger
// that hangs.

#include <QLocalServer>
#include <QObject>

namespace messenger {

class reluctant_server : public QObject {
  Q_OBJECT

 public:
  // `answer_process_id`: reply to "get_process_id"; nothing else is ever answered.
  reluctant_server(const QString& name, bool answer_process_id);

 private:
  void accept();

  QLocalServer server;
  bool answer_process_id;
};

}  // namespace messenger
