// The connection over real local sockets: framing, pieces, time-out, release.

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/channel/event_wait.h"
#include "tests/channel/frame.h"
#include "tests/support/profile_fixture.h"
#include "utils/local_connection.h"
#include "utils/pipe_name.h"

namespace {

using zintra_test::frame;
using zintra_test::spin;
using zintra_test::wait_for;
using Utils::LocalConnection;

// Runs LocalConnection in both roles over real local sockets, with a bare Qt socket at the other
// end. serve wraps the accepted socket of a raw client; request makes a client connection whose
// bytes arrive at the socket from accept. Both need listen first, and one test leaves it out to
// have no server. A connection releases itself when finished, so tests that wait for this hold it
// in a QPointer. Everything shares one thread and moves on mainly while wait_for or spin runs the
// event loop.
class connection_test : public zintra_test::profile_fixture {
 protected:
  QString pipe() const { return Utils::localServerName(Utils::pipeName(false)); }

  // A plain server on the channel's pipe, and the socket of its next client.
  void listen() { ASSERT_TRUE(server.listen(pipe())) << server.errorString().toStdString(); }
  // Gives null when no client arrives within the default five seconds, so callers check before
  // use.
  QLocalSocket* accept() {
    if (!wait_for([this] { return server.hasPendingConnections(); })) return nullptr;
    return server.nextPendingConnection();
  }
  // A server connection around the next accepted socket of a raw client.
  LocalConnection* serve(QLocalSocket& client) {
    client.connectToServer(pipe());
    // EXPECT, because a function returning a value cannot use ASSERT; the null result below tells
    // the caller.
    EXPECT_TRUE(client.waitForConnected(1000));
    QLocalSocket* socket = accept();
    return socket ? new LocalConnection(socket, false) : nullptr;
  }
  // A client connection that expects `size` reply bytes and has sent `command`.
  LocalConnection* request(const QString& command, int size) {
    auto* connection = new LocalConnection(new QLocalSocket(), true);
    // Set before the command goes out, so that the size is known when the first reply bytes
    // arrive.
    connection->setExpectedSize(size);
    connection->sendCommand(command);
    return connection;
  }
  // After two seconds this returns whatever has arrived, even if shorter, and leaves it to the
  // caller's comparison to fail. Some tests drop the result and use the call only to wait for the
  // request.
  QByteArray read_request(QLocalSocket* socket, int size) {
    wait_for([&] { return socket->bytesAvailable() >= size; }, 2000);
    return socket->readAll();
  }

  QLocalServer server;
};

struct split_case {
  const char* name;
  std::vector<int> pieces;  // sizes of all pieces but the last
};
void PrintTo(const split_case& c, std::ostream* out) { *out << c.name; }


class request_in_pieces : public connection_test, public ::testing::WithParamInterface<split_case> {};

TEST_P(request_in_pieces, is_delivered_once_whole_after_its_last_piece) {
  listen();
  QLocalSocket client;
  LocalConnection* connection = serve(client);
  ASSERT_NE(connection, nullptr);
  QSignalSpy ready(connection, &LocalConnection::dataReady);

  // 18 bytes: a length of 4 and a text of 14.
  const QByteArray bytes = frame("get_process_id");
  int sent = 0;
  for (int piece : GetParam().pieces) {
    client.write(bytes.mid(sent, piece));
    client.flush();
    sent += piece;
    // Gives the connection time to read this piece alone; written back to back, the pieces could
    // arrive as one.
    spin(50);
    EXPECT_EQ(ready.count(), 0) << "after " << sent << " bytes";
  }
  client.write(bytes.mid(sent));
  client.flush();
  ASSERT_TRUE(wait_for([&] { return ready.count() > 0; }));
  // A second, unwanted delivery would need a moment to show up before the count is checked.
  spin(20);
  ASSERT_EQ(ready.count(), 1);
  EXPECT_EQ(ready.at(0).at(0).toByteArray(), QByteArray("get_process_id"));
}

// The cuts fall after the length, three bytes into the text, inside the length, and after each of
// the first six bytes. The remainder follows as the last piece, 12 bytes in the final case.
INSTANTIATE_TEST_SUITE_P(splits, request_in_pieces,
                         ::testing::Values(split_case{"length_alone", {4}}, split_case{"length_and_part", {7}},
                                           split_case{"length_in_two", {1, 3}},
                                           split_case{"byte_by_byte", {1, 1, 1, 1, 1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(connection_test, request_is_framed_with_big_endian_length_and_utf8) {
  listen();
  QPointer<LocalConnection> connection = request(QString::fromUtf8("URL \xc3\x9f\xe2\x82\xac"), 4);
  QLocalSocket* socket = accept();
  ASSERT_NE(socket, nullptr);
  // The length counts UTF-8 bytes, not characters: 4 for "URL ", 2 and 3 for the two letters after
  // it make 9, and the prefix brings the total to 13.
  EXPECT_EQ(read_request(socket, 13), QByteArray("\x00\x00\x00\x09URL \xc3\x9f\xe2\x82\xac", 13));
}

TEST_F(connection_test, reply_in_two_pieces_is_delivered_once_with_all_bytes) {
  listen();
  LocalConnection* connection = request("get_process_id", 4);
  QSignalSpy ready(connection, &LocalConnection::dataReady);
  QLocalSocket* socket = accept();
  ASSERT_NE(socket, nullptr);
  read_request(socket, 18);
  socket->write("\x01", 1);
  socket->flush();
  spin(50);
  // One byte of the expected four must not be handed over yet.
  EXPECT_EQ(ready.count(), 0);
  socket->write("\x02\x03\x04", 3);
  socket->flush();
  ASSERT_TRUE(wait_for([&] { return ready.count() > 0; }));
  spin(20);
  ASSERT_EQ(ready.count(), 1);
  EXPECT_EQ(ready.at(0).at(0).toByteArray(), QByteArray("\x01\x02\x03\x04", 4));
}

// The expected size is a minimum: with 4 expected and 8 arriving together, all 8 are delivered,
// neither cut nor split.
TEST_F(connection_test, longer_reply_is_delivered_whole) {
  listen();
  LocalConnection* connection = request("get_process_id", 4);
  QSignalSpy ready(connection, &LocalConnection::dataReady);
  QLocalSocket* socket = accept();
  ASSERT_NE(socket, nullptr);
  read_request(socket, 18);
  socket->write("12345678", 8);
  socket->flush();
  ASSERT_TRUE(wait_for([&] { return ready.count() > 0; }));
  EXPECT_EQ(ready.at(0).at(0).toByteArray(), QByteArray("12345678"));
}

TEST_F(connection_test, without_server_errors_at_once_and_at_time_out_then_is_released) {
  QPointer<LocalConnection> connection = new LocalConnection(new QLocalSocket(), true);
  QSignalSpy errors(connection.data(), &LocalConnection::error);
  QSignalSpy gone(connection.data(), &LocalConnection::disconnected);
  QSignalSpy ready(connection.data(), &LocalConnection::dataReady);
  connection->setExpectedSize(4);
  QElapsedTimer clock;
  clock.start();
  connection->sendCommand("get_process_id");
  // No event loop has run since the command, so this error was raised inside sendCommand itself.
  EXPECT_EQ(errors.count(), 1);
  // Still short of the time-out, so the count must not have grown.
  spin(1500);
  EXPECT_EQ(errors.count(), 1);
  ASSERT_TRUE(wait_for([&] { return errors.count() == 2; }, 2000));
  // Qt's default timers may fire about 5 % early, so the bound stays below 2000 ms.
  EXPECT_GE(clock.elapsed(), 1800);
  EXPECT_TRUE(wait_for([&] { return connection.isNull(); }, 1000)) << "never released";
  // The socket never connected, so there is nothing to report as disconnected, unlike with a
  // silent server.
  EXPECT_EQ(gone.count(), 0);
  EXPECT_EQ(ready.count(), 0);
}

TEST_F(connection_test, silent_server_times_out_after_2000_ms_and_connection_is_released) {
  listen();
  QPointer<LocalConnection> connection = request("get_process_id", 4);
  QSignalSpy errors(connection.data(), &LocalConnection::error);
  QSignalSpy gone(connection.data(), &LocalConnection::disconnected);
  QLocalSocket* socket = accept();
  ASSERT_NE(socket, nullptr);
  // No error by 1700 ms and one within the next 1500 ms puts the time-out in between, with room
  // for a slow machine.
  spin(1700);
  EXPECT_EQ(errors.count(), 0);
  ASSERT_TRUE(wait_for([&] { return errors.count() > 0; }, 1500));
  EXPECT_TRUE(wait_for([&] { return connection.isNull(); }, 1000));
  EXPECT_EQ(gone.count(), 1);
}

TEST_F(connection_test, server_side_closes_once_its_reply_is_written) {
  listen();
  QLocalSocket client;
  QPointer<LocalConnection> connection = serve(client);
  ASSERT_FALSE(connection.isNull());
  QSignalSpy errors(connection.data(), &LocalConnection::error);
  QSignalSpy gone(connection.data(), &LocalConnection::disconnected);
  // A reply has no length in front, so the client gets exactly these four bytes.
  connection->writeRaw("\x05\x06\x07\x08", 4);
  ASSERT_TRUE(wait_for([&] { return client.state() == QLocalSocket::UnconnectedState; }));
  // Bytes received before the close stay readable in the client's buffer.
  EXPECT_EQ(client.readAll(), QByteArray("\x05\x06\x07\x08", 4));
  EXPECT_EQ(gone.count(), 1);
  EXPECT_EQ(errors.count(), 0);
  EXPECT_TRUE(wait_for([&] { return connection.isNull(); }));
}

TEST_F(connection_test, client_that_closes_before_the_reply_gives_error_before_disconnected) {
  listen();
  QLocalSocket client;
  QPointer<LocalConnection> connection = serve(client);
  ASSERT_FALSE(connection.isNull());
  std::vector<std::string> events;
  QObject::connect(connection, &LocalConnection::error, [&] { events.push_back("error"); });
  QObject::connect(connection, &LocalConnection::disconnected, [&] { events.push_back("disconnected"); });
  QObject::connect(connection, &LocalConnection::dataReady, [&](const QByteArray&) {
    events.push_back("request");
    // The reply is written from within the request's own signal, when the client has already gone;
    // that is what brings the error.
    connection->writeRaw("\x01\x02\x03\x04", 4);
  });
  client.write(frame("get_process_id"));
  // Pushes the request out before the abort, which would drop anything still in the client's write
  // buffer.
  client.flush();
  client.abort();
  ASSERT_TRUE(wait_for([&] { return connection.isNull(); }));
  // At least three, as more than one error may be reported; only the first two and the last event
  // are fixed.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.at(0), "request");
  EXPECT_EQ(events.at(1), "error");
  EXPECT_EQ(events.back(), "disconnected");
  EXPECT_EQ(std::count(events.begin(), events.end(), "disconnected"), 1);
}

TEST_F(connection_test, quit_on_disconnect_ends_the_event_loop_with_0) {
  listen();
  QLocalSocket client;
  LocalConnection* connection = serve(client);
  ASSERT_NE(connection, nullptr);
  connection->setQuitOnDisconnect();
  // The delay makes the client leave once the application's loop is running. If the connection did
  // not end that loop, run_application would return 99 after three seconds.
  QTimer::singleShot(50, [&] { client.disconnectFromServer(); });
  EXPECT_EQ(zintra_test::run_application(3000), 0);
}

TEST_F(connection_test, request_without_reply_closes_once_written) {
  listen();
  // False means that no reply is awaited, so the connection may close once the command is written
  // instead of waiting for the time-out.
  QPointer<LocalConnection> connection = new LocalConnection(new QLocalSocket(), false);
  QSignalSpy gone(connection.data(), &LocalConnection::disconnected);
  QSignalSpy errors(connection.data(), &LocalConnection::error);
  connection->sendCommand("execute_url_command:abc");
  QLocalSocket* socket = accept();
  ASSERT_NE(socket, nullptr);
  // 27 bytes: a length of 4, the 20-character prefix and "abc".
  EXPECT_EQ(read_request(socket, 27), frame("execute_url_command:abc"));
  ASSERT_TRUE(wait_for([&] { return connection.isNull(); }));
  EXPECT_EQ(gone.count(), 1);
  EXPECT_EQ(errors.count(), 0);
}

}  // namespace
