// The command peer: the server's command table, the client requests, pipe
// names, and a server that stays up for others.

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QWidget>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "config/config.h"
#include "tests/channel/event_wait.h"
#include "tests/channel/frame.h"
#include "tests/support/profile_fixture.h"
#include "utils/local_peer.h"
#include "utils/pipe_name.h"

namespace {

using Utils::LocalPeer;
using zintra_test::frame;
using zintra_test::spin;
using zintra_test::wait_for;

// Copies the value's bytes as they lie in memory, so the byte order is the machine's own. On a
// little-endian machine 0x01020304 gives 04 03 02 01. A reply in any fixed foreign order would not
// match.
QByteArray four_bytes(quint32 value) { return QByteArray(reinterpret_cast<const char*>(&value), 4); }

// Server and client peers live in the test process, so the id a server reports is this process's
// own.
QByteArray own_pid() { return four_bytes(static_cast<quint32>(QCoreApplication::applicationPid())); }

class peer_test : public zintra_test::profile_fixture {
 protected:
  // name_old_pipe replaces the configuration for the whole process, so it is reset after each
  // case, before the base fixture tears down the profile.
  void TearDown() override {
    config::reset_config();
    profile_fixture::TearDown();
  }
  // Worked out anew on each call, so the result follows a configuration that name_old_pipe has
  // changed in between.
  static QString pipe(bool old = false) { return Utils::localServerName(Utils::pipeName(old)); }

  // Sends `bytes` on a fresh raw connection and collects what comes back
  // until the server closes or `ms` pass.
  struct exchange {
    QByteArray reply;
    // True only if the disconnect was seen within the time limit. False means the connection was
    // still open when the limit ran out.
    bool closed_by_server = false;
  };
  // Bypasses the client side of LocalPeer, so the caller decides the exact bytes and sees the raw
  // answer. The bytes go out unchanged: callers wrap the text with frame() first.
  static exchange send_raw(const QByteArray& bytes, int ms = 1000) {
    QLocalSocket client;
    client.connectToServer(pipe());
    EXPECT_TRUE(client.waitForConnected(1000));
    client.write(bytes);
    client.flush();
    exchange result;
    result.closed_by_server = wait_for(
        [&] {
          // Each poll appends what has arrived so far, so a reply that comes in several pieces is
          // still collected whole.
          result.reply += client.readAll();
          return client.state() == QLocalSocket::UnconnectedState;
        },
        ms);
    // Takes the bytes that came in between the last poll's read and the end of the wait.
    result.reply += client.readAll();
    return result;
  }

  // A configuration whose old pipe is named.
  static void name_old_pipe(const std::string& name) {
    // Edits the text of the embedded configuration instead of building a new one, so every other
    // value stays as it is. The search text includes the empty value, so the case stops here if
    // the embedded document spells or fills that key differently.
    std::string document(config::embedded_document());
    const std::string key = "\"crossprocess_pipe_old\": \"\"";
    const auto at = document.find(key);
    ASSERT_NE(at, std::string::npos);
    document.replace(at, key.size(), "\"crossprocess_pipe_old\": \"" + name + "\"");
    config::replace_config(std::make_unique<config::configuration>(false, document.data(), document.size()));
    // Proves that the edited document was parsed and is in use. Otherwise later checks would run
    // against an empty old name.
    ASSERT_EQ(Utils::pipeName(true).toStdString(), name);
  }
};

// One row of the table. The reply "<pid>" is a marker which the test replaces with own_pid(),
// because the real four bytes are known only at run time.
struct command_case {
  const char* name;
  QByteArray text;
  QByteArray reply;     // empty: no reply, the connection stays open
  QString scheme_url;   // expected schemeUrl, empty: none
};
// GoogleTest finds this by argument lookup and prints the case name. Without it a failure would
// show the struct as raw bytes.
void PrintTo(const command_case& c, std::ostream* out) { *out << c.name; }


class command_table : public peer_test, public ::testing::WithParamInterface<command_case> {};

// Each row checks four things together: the reply bytes, whether the server closed, the schemeUrl
// signal and the absence of needActivate.
TEST_P(command_table, server_replies_as_the_table_says) {
  LocalPeer server(nullptr, true, false);
  ASSERT_TRUE(server.isListening());
  QSignalSpy urls(&server, &LocalPeer::schemeUrl);
  QSignalSpy activate(&server, &LocalPeer::needActivate);
  const command_case& c = GetParam();
  const QByteArray reply = c.reply == "<pid>" ? own_pid() : c.reply;

  // When no reply is expected the wait runs to its end, so it is kept to 300 ms. With a reply,
  // 2000 ms is only an upper limit, as the close ends the wait early.
  const exchange got = send_raw(frame(c.text), reply.isEmpty() ? 300 : 2000);
  // Compared as hexadecimal text because some replies are binary, and a failure message stays
  // readable.
  EXPECT_EQ(got.reply.toHex().toStdString(), reply.toHex().toStdString());
  // Ties the two outcomes together: a command that is answered is also closed by the server, and
  // one without an answer leaves the connection open.
  EXPECT_EQ(got.closed_by_server, !reply.isEmpty());
  ASSERT_EQ(urls.count(), c.scheme_url.isEmpty() ? 0 : 1);
  if (!c.scheme_url.isEmpty()) {
    EXPECT_EQ(urls.at(0).at(0).toString(), c.scheme_url);
  }
  // Holds for the window command too: no main window was set on this server, so it answers four
  // zero bytes and activates nothing.
  EXPECT_EQ(activate.count(), 0);
}

// Matching is exact in case and blanks, and unknown text gets "zintra". The NUL row passes its
// length, 14 + 1 + 4 = 19, because a plain literal would end at the NUL and "tail" would never be
// sent. Four zero bytes are not an empty array, so that row expects a reply and a close.
INSTANTIATE_TEST_SUITE_P(
    commands, command_table,
    ::testing::Values(command_case{"process_id", "get_process_id", "<pid>", {}},
                      command_case{"capitals", "GET_PROCESS_ID", "zintra", {}},
                      command_case{"trailing_blank", "get_process_id ", "zintra", {}},
                      command_case{"nul_cuts_the_text", QByteArray("get_process_id\0tail", 19), "<pid>", {}},
                      command_case{"window_without_window", "get_hwnd_and_activate", QByteArray(4, '\0'), {}},
                      command_case{"bare_url_prefix", "execute_url_command:", "zintra", {}},
                      command_case{"url", "execute_url_command:abc", {}, "abc"},
                      command_case{"url_is_utf8", "execute_url_command:zintra://\xc3\xa4", {},
                                   QString::fromUtf8("zintra://\xc3\xa4")},
                      command_case{"other_text", "hello", "zintra", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(peer_test, shutdown_is_confirmed_and_ends_the_event_loop_with_0_after_the_close) {
  LocalPeer server(nullptr, true, false);
  LocalPeer client(nullptr, false, false);
  QSignalSpy sent(&client, &LocalPeer::commandSent);
  QSignalSpy errors(&client, &LocalPeer::error);
  client.shutdownProcess();
  // The exit code is the result under test: the server's handling of the request must end the loop
  // with 0 within the limit, and the client must have its confirmation by then.
  EXPECT_EQ(zintra_test::run_application(3000), 0);
  EXPECT_EQ(sent.count(), 1);
  EXPECT_EQ(errors.count(), 0);
}

TEST_F(peer_test, client_receives_the_process_id) {
  LocalPeer server(nullptr, true, false);
  LocalPeer client(nullptr, false, false);
  QSignalSpy ids(&client, &LocalPeer::processIdReceived);
  client.getProcessId();
  ASSERT_TRUE(wait_for([&] { return ids.count() > 0; }));
  EXPECT_EQ(ids.at(0).at(0).toUInt(), static_cast<uint>(QCoreApplication::applicationPid()));
}

TEST_F(peer_test, window_request_activates_and_answers_the_native_handle) {
  QWidget window;
  LocalPeer server(nullptr, true, false);
  server.setMainWindow(&window);
  QSignalSpy activate(&server, &LocalPeer::needActivate);
  LocalPeer client(nullptr, false, false);
  QSignalSpy handles(&client, &LocalPeer::hwndReceived);
  client.getHwndAndActivate();
  ASSERT_TRUE(wait_for([&] { return handles.count() > 0; }));
  // The handle travels as an unsigned 32-bit number, so the window's id is narrowed the same way
  // before comparing.
  EXPECT_EQ(handles.at(0).at(0).toUInt(), static_cast<uint>(window.winId()));
  EXPECT_EQ(activate.count(), 1);
}

TEST_F(peer_test, scheme_url_reaches_the_server_and_is_confirmed_after_the_close) {
  LocalPeer server(nullptr, true, false);
  QSignalSpy urls(&server, &LocalPeer::schemeUrl);
  LocalPeer client(nullptr, false, false);
  QSignalSpy sent(&client, &LocalPeer::commandSent);
  client.sendSchemeUrl(u"zintra://chat/42");
  ASSERT_TRUE(wait_for([&] { return sent.count() > 0; }));
  // Needs no wait of its own: once the client reports commandSent, the server must already have
  // emitted the URL.
  ASSERT_EQ(urls.count(), 1);
  EXPECT_EQ(urls.at(0).at(0).toString(), QStringLiteral("zintra://chat/42"));
}

TEST_F(peer_test, shutdown_reply_other_than_the_product_name_gives_neither_confirmation_nor_error) {
  // A plain QLocalServer takes the peer's place, because a real LocalPeer server could not be made
  // to send a wrong reply.
  QLocalServer raw;
  ASSERT_TRUE(raw.listen(pipe()));
  LocalPeer client(nullptr, false, false);
  QSignalSpy sent(&client, &LocalPeer::commandSent);
  QSignalSpy errors(&client, &LocalPeer::error);
  client.shutdownProcess();
  ASSERT_TRUE(wait_for([&] { return raw.hasPendingConnections(); }));
  QLocalSocket* socket = raw.nextPendingConnection();
  // Same length as "zintra" and different only in the last letter, so a check of the length or of
  // a prefix would not pass.
  socket->write("zintrb");
  socket->flush();
  // That a signal stays away can only be shown by letting time pass, here 300 ms of it.
  spin(300);
  EXPECT_EQ(sent.count(), 0);
  EXPECT_EQ(errors.count(), 0);
}

TEST_F(peer_test, client_without_server_reports_error_at_once_and_at_the_time_out) {
  LocalPeer client(nullptr, false, false);
  QSignalSpy errors(&client, &LocalPeer::error);
  QSignalSpy ids(&client, &LocalPeer::processIdReceived);
  client.getProcessId();
  // Checked before any wait, so this error comes from within getProcessId itself. The second one
  // arrives later, from the time limit.
  EXPECT_EQ(errors.count(), 1);
  ASSERT_TRUE(wait_for([&] { return errors.count() == 2; }, 3000));
  EXPECT_EQ(ids.count(), 0);
}

TEST_F(peer_test, old_and_current_peers_use_their_own_pipes) {
  name_old_pipe("{0F1D2C3B-4A59-6877-8695-A4B3C2D1E0F9}");
  EXPECT_NE(pipe(true), pipe(false));
  LocalPeer old_server(nullptr, true, true);
  ASSERT_TRUE(old_server.isListening());

  LocalPeer old_client(nullptr, false, true);
  QSignalSpy old_ids(&old_client, &LocalPeer::processIdReceived);
  old_client.getProcessId();
  ASSERT_TRUE(wait_for([&] { return old_ids.count() > 0; }));

  LocalPeer current_client(nullptr, false, false);
  QSignalSpy current_errors(&current_client, &LocalPeer::error);
  QSignalSpy current_ids(&current_client, &LocalPeer::processIdReceived);
  current_client.getProcessId();
  // Only the old server is listening. The current client must fail at once and not fall back to
  // the old pipe.
  EXPECT_EQ(current_errors.count(), 1);
  EXPECT_EQ(current_ids.count(), 0);
  // The failed attempt on the current pipe must leave the old server's socket file in place.
  EXPECT_TRUE(QFileInfo::exists(pipe(true)));
}

// Without name_old_pipe the old name stays empty. The server then does not listen, and a client
// gets its error during the call.
TEST_F(peer_test, old_peer_without_an_old_pipe_name_serves_nothing) {
  LocalPeer old_server(nullptr, true, true);
  EXPECT_FALSE(old_server.isListening());
  LocalPeer old_client(nullptr, false, true);
  QSignalSpy errors(&old_client, &LocalPeer::error);
  old_client.getProcessId();
  EXPECT_EQ(errors.count(), 1);
}

TEST_F(peer_test, live_server_keeps_its_name) {
  QLocalServer first;
  ASSERT_TRUE(first.listen(pipe()));
  LocalPeer second(nullptr, true, false);
  EXPECT_FALSE(second.isListening());
  QLocalSocket client;
  client.connectToServer(pipe());
  ASSERT_TRUE(client.waitForConnected(1000));
  // A second server that removed the socket file before listening would cut off the first one. A
  // new client reaching the first server shows that the file was left alone.
  EXPECT_TRUE(wait_for([&] { return first.hasPendingConnections(); }, 1000)) << "the first server lost its pipe";
}

TEST_F(peer_test, socket_file_of_a_dead_server_is_taken_over) {
  const std::string path = pipe().toStdString();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds. The struct was zeroed above, so the path
  // always ends in a NUL.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // the file stays, nobody listens

  LocalPeer server(nullptr, true, false);
  ASSERT_TRUE(server.isListening());
  // Listening alone is not enough: a full exchange shows that the new server really answers at the
  // path of the dead one.
  EXPECT_EQ(send_raw(frame("get_process_id")).reply, own_pid());
}

TEST_F(peer_test, pipe_is_reachable_by_the_current_user_only) {
  LocalPeer server(nullptr, true, false);
  ASSERT_TRUE(server.isListening());
  const QFileInfo info(pipe());
  const QFileInfo folder(info.absolutePath());
  EXPECT_EQ(folder.ownerId(), ::geteuid());
  // The owner's rights are left out on purpose, so the checks below demand only that group and
  // others have none, on the folder as well as on the socket.
  const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                      QFile::ExeOther;
  EXPECT_EQ(folder.permissions() & others, QFile::Permissions());
  EXPECT_EQ(info.permissions() & others, QFile::Permissions());
}

}  // namespace
