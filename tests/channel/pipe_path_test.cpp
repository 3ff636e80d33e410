// Where the channel's pipe lives: a socket path that fits a Unix socket
// address whatever the profile root and the temporary folder are, in a folder
// only the current user may enter.

#include <QSignalSpy>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process/named_pipe.h"
#include "tests/channel/event_wait.h"
#include "tests/support/profile_fixture.h"
#include "utils/local_peer.h"
#include "utils/pipe_name.h"

namespace {

namespace fs = std::filesystem;
using zintra_test::wait_for;

const std::string own_folder_name = "zintra-pipes-" + std::to_string(::geteuid());

// Sets an environment variable for the scope of one case, or removes it.
class scoped_env {
 public:
  scoped_env(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~scoped_env() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A private folder of the test directly in /tmp, removed with the case.
struct short_folder {
  short_folder() {
    char pattern[] = "/tmp/zintra-run-XXXXXX";
    if (::mkdtemp(pattern)) path = pattern;
  }
  ~short_folder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string path;
};

// Makes `folder` with the given rights, whatever the umask.
void make_folder(const std::string& folder, fs::perms rights) {
  fs::create_directory(folder);
  fs::permissions(folder, rights);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class pipe_path : public zintra_test::profile_fixture {
 protected:
  // A folder below the root whose path is `length` bytes long (longer when
  // the root itself is that long already).
  std::string folder_of_length(const std::string& below, std::size_t length) {
    std::string folder = path(below);
    while (folder.size() + 1 < length)
      folder += '/' + std::string(std::min<std::size_t>(40, length - folder.size() - 1), 'p');
    if (folder.size() < length) folder += 'q';
    fs::create_directories(folder);
    return folder;
  }

  // A server peer listens, and a client peer gets its process id back.
  static void expect_channel_works() {
    Utils::LocalPeer server(nullptr, true, false);
    ASSERT_TRUE(server.isListening());
    Utils::LocalPeer client(nullptr, false, false);
    QSignalSpy ids(&client, &Utils::LocalPeer::processIdReceived);
    client.getProcessId();
    ASSERT_TRUE(wait_for([&] { return ids.count() > 0; }));
    EXPECT_EQ(ids.front().front().toUInt(), static_cast<uint>(::getpid()));
  }
};

TEST_F(pipe_path, fits_and_serves_with_a_long_profile_root_and_temporary_folder) {
  const struct {
    const char* what;
    const char* runtime;  // "own": a private folder of the test; "open": mode 0777; "long": 150 bytes; "none": unset
    bool in_runtime;
  } cases[] = {
      {"private runtime folder", "own", true},
      {"no runtime folder", "none", false},
      {"runtime folder others may write", "open", false},
      {"runtime folder too long for the socket", "long", false},
  };
  // Short enough for a socket path, also below a long temporary folder.
  const short_folder short_runtime;
  ASSERT_FALSE(short_runtime.path.empty());
  const std::string long_root = folder_of_length("roots", 200);
  const std::string long_temp = folder_of_length("temps", 200);
  ASSERT_GE(long_root.size(), 200u);
  ASSERT_GE(long_temp.size(), 200u);
  const scoped_env root_env("ZINTRA_PROFILE_ROOT", long_root);
  const scoped_env temp_env("TMPDIR", long_temp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> runtime;
    const std::string kind = c.runtime;
    if (kind == "own") {
      runtime = short_runtime.path;
    } else if (kind == "open") {
      runtime = path("open-run");
      fs::create_directories(*runtime);
      fs::permissions(*runtime, fs::perms::all);
    } else if (kind == "long") {
      runtime = folder_of_length("long-run", 150);
      fs::permissions(*runtime, fs::perms::owner_all);
    }
    {
      const scoped_env runtime_env("XDG_RUNTIME_DIR", runtime);
      const std::string socket = Utils::localServerName(Utils::pipeName(false)).toStdString();
      EXPECT_LE(socket.size() + 9, sizeof(sockaddr_un::sun_path) - 1) << socket;
      const std::string folder = fs::path(socket).parent_path().string();
      EXPECT_EQ(folder, (c.in_runtime ? *runtime : std::string("/tmp")) + "/" + own_folder_name);
      EXPECT_EQ(mode_of(folder) & 0777, 0700u);
      expect_channel_works();
      // The server's end removes its socket; other programs share the folder in /tmp.
      EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << socket;
    }
  }
}

TEST_F(pipe_path, differs_per_profile_root_and_name_and_not_per_spelling) {
  const std::string first = platform::named_pipe_path("{pipe}");
  EXPECT_NE(platform::named_pipe_path("{other}"), first);
  // Names that differ only in characters a file name cannot hold stay apart.
  EXPECT_NE(platform::named_pipe_path("a/b"), platform::named_pipe_path("a_b"));
  {
    const scoped_env spelled("ZINTRA_PROFILE_ROOT", root() + "/./");
    EXPECT_EQ(platform::named_pipe_path("{pipe}"), first);
  }
  const scoped_env other("ZINTRA_PROFILE_ROOT", path("other"));
  EXPECT_NE(platform::named_pipe_path("{pipe}"), first);
  EXPECT_EQ(platform::named_pipe_path(""), "");
}

TEST_F(pipe_path, a_folder_that_is_not_the_users_private_one_is_refused) {
  const std::string parent = path("parent");
  const std::string folder = parent + "/" + own_folder_name;
  const struct {
    const char* what;
    void (*plant)(const std::string& folder);
    bool accepted;
  } cases[] = {
      {"missing: made private", [](const std::string&) {}, true},
      {"private already", [](const std::string& f) { make_folder(f, fs::perms::owner_all); }, true},
      {"open to everyone", [](const std::string& f) { make_folder(f, fs::perms::all); }, false},
      {"readable by the group",
       [](const std::string& f) { make_folder(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec); },
       false},
      {"a link to a private folder",
       [](const std::string& f) {
         make_folder(f + "-target", fs::perms::owner_all);
         fs::create_directory_symlink(f + "-target", f);
       },
       false},
      {"a file", [](const std::string& f) { zintra_test::write_file(f, "x"); }, false},
      {"another user's",
       [](const std::string& f) {
         make_folder(f, fs::perms::owner_all);
         if (::chown(f.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) fs::remove(f);
       },
       false},
  };
  const mode_t old_mask = ::umask(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(parent);
    fs::create_directories(parent);
    c.plant(folder);
    if (!c.accepted && !fs::exists(fs::symlink_status(folder))) {
      // Only a privileged user can give a folder to another user.
      ASSERT_NE(::geteuid(), 0u);
      continue;
    }
    const std::string found = platform::pipe_folder_in(parent);
    EXPECT_EQ(found, c.accepted ? folder : std::string());
    if (c.accepted) {
      EXPECT_EQ(mode_of(folder) & 07777, 0700u);
    }
  }
  ::umask(old_mask);
}

}  // namespace
