// A server peer facing clients that send what no client of ours sends: each
// ends only its own connection, and a well-behaved client is still answered.

#include <QDataStream>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/channel/event_wait.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/programs.h"
#include "utils/local_peer.h"
#include "utils/pipe_name.h"

namespace {

using Utils::LocalPeer;
using zintra_test::wait_for;

// Speaks to a listening LocalPeer through raw sockets that bypass its client side, to show that
// bad or missing bytes cost the sender its connection at most. Tests write or withhold bytes, and
// most then ask for the process id through a regular LocalPeer client to see that the server still
// answers. Except in the last test, which starts a separate process, server and clients share one
// thread, so the server acts only while wait_for or processEvents runs the event loop.
QByteArray big_endian(quint32 value) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << value;
  return bytes;
}

class hostile_client : public zintra_test::profile_fixture {
 protected:
  // The same name the server peers here listen on, so that a bare QLocalSocket reaches them.
  static QString pipe() { return Utils::localServerName(Utils::pipeName(false)); }

  // A well-behaved client's request still gets its answer.
  static void expect_answered() {
    // The second argument chooses the role: false makes a client, true in the tests below a
    // listening server.
    LocalPeer client(nullptr, false, false);
    QSignalSpy ids(&client, &LocalPeer::processIdReceived);
    client.getProcessId();
    ASSERT_TRUE(wait_for([&] { return ids.count() > 0; }, 3000)) << "the server stopped answering";
    // The server lives in the test process, so the id it reports is our own.
    EXPECT_EQ(ids.at(0).at(0).toUInt(), static_cast<uint>(QCoreApplication::applicationPid()));
  }
};

struct hostile_case {
  const char* name;
  QByteArray bytes;
};
// Without this, gtest would describe the parameter by its contents instead of its name.
void PrintTo(const hostile_case& c, std::ostream* out) { *out << c.name; }


class refused_length : public hostile_client, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(refused_length, ends_that_connection_at_once) {
  LocalPeer server(nullptr, true, false);
  ASSERT_TRUE(server.isListening());
  QLocalSocket client;
  client.connectToServer(pipe());
  ASSERT_TRUE(client.waitForConnected(1000));
  client.write(GetParam().bytes);
  client.flush();
  // The rest of the announced bytes never comes, so a server that waited for it would keep the
  // connection open past this second.
  EXPECT_TRUE(wait_for([&] { return client.state() == QLocalSocket::UnconnectedState; }, 1000));
  EXPECT_EQ(client.readAll(), QByteArray());
  expect_answered();
}

// Read as signed 32-bit numbers, the first two lengths and the garbage's leading deadbeef are
// negative. The third is 1048577, one more than the largest accepted length. The names become test
// name suffixes, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    lengths, refused_length,
    ::testing::Values(hostile_case{"negative", big_endian(0xFFFFFFFFu) + "abc"},
                      hostile_case{"two_gib", big_endian(0x80000000u) + QByteArray(100, 'x')},
                      hostile_case{"above_one_mib", big_endian(1024 * 1024 + 1) + QByteArray(100, 'x')},
                      hostile_case{"garbage", QByteArray::fromHex("deadbeef00ff13370042")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(hostile_client, request_of_one_mib_is_still_read) {
  LocalPeer server(nullptr, true, false);
  QSignalSpy urls(&server, &LocalPeer::schemeUrl);
  // The prefix has 20 characters, so the text is exactly 1048576 bytes, the limit itself.
  const QByteArray text = "execute_url_command:" + QByteArray(1024 * 1024 - 20, 'u');
  QLocalSocket client;
  client.connectToServer(pipe());
  ASSERT_TRUE(client.waitForConnected(1000));
  client.write(big_endian(static_cast<quint32>(text.size())) + text);
  ASSERT_TRUE(wait_for([&] { return urls.count() > 0; }, 5000));
  // The signal carries what follows the prefix, hence 20 less than was sent.
  EXPECT_EQ(urls.at(0).at(0).toString().size(), text.size() - 20);
}

TEST_F(hostile_client, a_thousand_idle_connections_do_not_stop_the_server) {
  LocalPeer server(nullptr, true, false);
  ASSERT_TRUE(server.isListening());
  std::vector<std::unique_ptr<QLocalSocket>> idle;
  for (int i = 0; i < 1000; ++i) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(pipe());
    // Some send nothing, some half a length, some a length and part of what it announces.
    if (i % 3 == 1) socket->write("\x00\x00", 2);
    // Announces 1000 bytes and sends four, so the server is left waiting for 996.
    if (i % 3 == 2) socket->write(big_endian(1000) + "get_");
    socket->flush();
    // Keeps the socket alive; destroying it would close the connection and the load would not
    // build up.
    idle.push_back(std::move(socket));
    // Lets the server accept as the clients arrive, instead of a thousand connections queueing up.
    QCoreApplication::processEvents();
  }
  expect_answered();
}

}  // namespace

namespace {

// The stand-in messenger serving with few file handles: idle connections
// beyond what it may hold must not exhaust them (the server would then stop
// listening for good).
TEST_F(hostile_client, messenger_with_few_file_handles_survives_a_thousand_idle_connections) {
  QProcess messenger;
  messenger.start("prlimit", {"--nofile=128", zintra_test::messenger_exe(),
                              "--no-semaphore"});
  ASSERT_TRUE(messenger.waitForStarted(5000));
  // Connecting before the messenger reports ready could find no pipe yet.
  ASSERT_TRUE(wait_for([&] { return messenger.readAllStandardOutput().contains("ready"); }, 5000));

  std::vector<std::unique_ptr<QLocalSocket>> idle;
  for (int i = 0; i < 1000; ++i) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(pipe());
    // The result is ignored on purpose: with 128 handles the messenger cannot hold all these
    // clients, and some may be turned away.
    socket->waitForConnected(100);
    idle.push_back(std::move(socket));
    if (i % 50 == 0) zintra_test::spin(5);
  }
  LocalPeer client(nullptr, false, false);
  QSignalSpy ids(&client, &LocalPeer::processIdReceived);
  client.getProcessId();
  // EXPECT keeps the test running on failure, so that the messenger is still killed below.
  EXPECT_TRUE(wait_for([&] { return ids.count() > 0; }, 3000)) << "the messenger stopped answering";
  if (ids.count() > 0) {
    // prlimit replaces itself with the program it starts, so the started process id is the
    // messenger's own.
    EXPECT_EQ(ids.at(0).at(0).toLongLong(), messenger.processId());
  }
  messenger.kill();
  messenger.waitForFinished(5000);
}

}  // namespace
