#include "tests/e2e/e2e_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include "platform/process/semaphore.h"
#include "tests/support/programs.h"
#include "tests/support/required.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

void start(QProcess& process, const QString& program, const QStringList& arguments, const std::string& profile_root,
           const std::string& faults, bool read_output) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZINTRA_PROFILE_ROOT", QString::fromStdString(profile_root));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // Drops a value inherited from the test's own environment, so that only the `faults` argument
  // decides which calls fail.
  env.remove("ZINTRA_FAULTS");
  if (!faults.empty()) env.insert("ZINTRA_FAULTS", QString::fromStdString(faults));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Output is kept only for a caller that reads it, as start_messenger() does to find "ready".
  if (!read_output) process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, arguments);
  process.waitForStarted(10000);
}

bool start_messenger(QProcess& process, const std::string& exe, const std::string& profile_root) {
  start(process, QString::fromStdString(exe), {}, profile_root, {}, true);
  QByteArray output;
  // The output is collected across reads because the word can arrive in pieces, such as "rea" and
  // then "dy".
  while (!output.contains("ready")) {
    // The 10 seconds apply to each wait, not to the whole start. The wait also fails when the
    // program ends without printing more.
    if (!process.waitForReadyRead(10000)) return false;
    output += process.readAllStandardOutput();
  }
  return true;
}

run_result run(const QString& program, const QStringList& arguments, const std::string& profile_root,
               const std::string& faults, int timeout_ms) {
  QProcess process;
  start(process, program, arguments, profile_root, faults);
  run_result result;
  // Also false for a program that could not be started; the kill below then has no effect.
  result.finished = process.waitForFinished(timeout_ms);
  if (!result.finished) {
    process.kill();
    process.waitForFinished(5000);
    return result;
  }
  // A crash has no usable exit code and is reported as -1, so it cannot pass for a normal end with
  // 0.
  result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return result;
}

const std::vector<std::vector<std::string>> every_mode = {
    {"-autoinstall"},  {"-appx"},          {"-uninstall"},      {"-update"},
    {"-update_final"}, {"-uninstalltmp"}, {"-delete_updates"}, {"-send_dump"}};

checked_run run_capturing_errors(const std::vector<std::string>& arguments, const std::string& profile_root,
                                 int timeout_ms) {
  const std::string program = zintra_test::installer_exe().toStdString();
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env{"ZINTRA_PROFILE_ROOT=" + profile_root, "QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "ZINTRA_PROFILE_ROOT" && name != "QT_QPA_PLATFORM" && name != "ZINTRA_FAULTS") env.push_back(entry);
  }
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
  };
  std::vector<char*> argv = pointers(words), envp = pointers(env);
  checked_run run;
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(errors[1], STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(errors[1]);
  // What the installer wrote until it ended; the programs it started may keep
  // the pipe open longer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto read_available = [&] {
    char buffer[4096];
    pollfd p{errors[0], POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
      if (n <= 0) break;
      run.errors.append(buffer, static_cast<std::size_t>(n));
    }
  };
  int status = 0;
  while (!(run.finished = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline) {
    pollfd p{errors[0], POLLIN, 0};
    ::poll(&p, 1, 10);
    read_available();
  }
  read_available();
  ::close(errors[0]);
  if (!run.finished) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return run;
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> entries_below(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    out.push_back(it->path().string());
  return out;
}

// ---- hive

hive::hive(const std::string& profile_root) {
  QFile file(QString::fromStdString(profile_root + "/registry/HKCU.json"));
  // A missing or unreadable file leaves root_ empty, and every lookup then reports the key or
  // value as missing. Later changes to the file are not seen by this object.
  if (file.open(QIODevice::ReadOnly)) root_ = QJsonDocument::fromJson(file.readAll()).object();
}

namespace {

// Key and value names compare without case, as on Windows.
std::optional<QJsonValue> member(const QJsonObject& object, const QString& name) {
  // A linear search, because the lookup of QJsonObject itself is case-sensitive.
  for (auto it = object.begin(); it != object.end(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
  return std::nullopt;
}

}  // namespace

// Each part of the path goes one "keys" object deeper: "Software\Classes" is read as keys,
// Software, keys, Classes. Empty parts are skipped, so doubled or trailing backslashes do not
// matter.
std::optional<QJsonObject> hive::key(const QString& path) const {
  QJsonObject current = root_;
  for (const QString& part : path.split('\\', Qt::SkipEmptyParts)) {
    auto children = member(current, "keys");
    if (!children) return std::nullopt;
    auto child = member(children->toObject(), part);
    if (!child || !child->isObject()) return std::nullopt;
    current = child->toObject();
  }
  return current;
}

bool hive::has_key(const QString& path) const { return key(path).has_value(); }

std::optional<reg_value> hive::value(const QString& key_path, const QString& name) const {
  auto k = key(key_path);
  if (!k) return std::nullopt;
  auto values = member(*k, "values");
  if (!values) return std::nullopt;
  auto v = member(values->toObject(), name);
  if (!v) return std::nullopt;
  QJsonObject o = v->toObject();
  // The data is stored as hex text, so "01000000" becomes the four bytes of a DWORD 1.
  return reg_value{o.value("type").toString(), QByteArray::fromHex(o.value("data").toString().toLatin1())};
}

std::optional<QString> hive::text(const QString& key_path, const QString& name) const {
  auto v = value(key_path, name);
  if (!v) return std::nullopt;
  QByteArray bytes = v->data;
  // Removes one terminating zero, which is two bytes in UTF-16: 32 00 00 00 becomes 32 00, the
  // text "2". Data without a terminator is kept whole.
  if (bytes.size() >= 2 && bytes.endsWith(QByteArray(2, '\0'))) bytes.chop(2);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

QStringList hive::value_names(const QString& key_path) const {
  QStringList names;
  auto k = key(key_path);
  if (!k) return names;
  auto values = member(*k, "values");
  if (values) names = values->toObject().keys();
  return names;
}

QByteArray utf16_with_zero(const QString& text) {
  QByteArray bytes;
  // Goes through UTF-16 code units, low byte first, so a character outside the basic plane is
  // written as its two surrogates.
  for (QChar c : text) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  bytes.append(2, '\0');
  return bytes;
}

QByteArray dword(quint32 value) {
  QByteArray bytes;
  // Low byte first, whatever the byte order of the machine: 1 gives 01 00 00 00.
  for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
  return bytes;
}

// ---- install log

std::vector<std::string> log_files(const std::string& profile_root) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error code keeps a missing log folder from throwing; the result is then an empty list.
  for (const auto& entry : fs::directory_iterator(profile_root + "/AppData/Local/Temp/corvane.install", ec))
    if (entry.path().extension() == ".log") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> log_lines(const std::string& log_file) {
  std::vector<std::string> lines;
  std::ifstream in(log_file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // The file is read in binary, so a line ending in CR LF still has its CR here. Empty lines are
    // kept, because a failing step can log an empty text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> all_log_lines(const std::string& profile_root) {
  std::vector<std::string> lines;
  for (const auto& file : log_files(profile_root)) {
    auto more = log_lines(file);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

std::string payload_folder() { return zintra_test::build_dir() + "/resources/payload/staging"; }

std::vector<std::string> payload_files() {
  std::vector<std::string> files;
  std::error_code ec;
  // Paths are made relative to the payload folder, so they can be appended to any target folder,
  // and files in subfolders keep their subpath.
  for (const auto& entry : fs::recursive_directory_iterator(payload_folder(), ec))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), payload_folder()).string());
  std::sort(files.begin(), files.end());
  return files;
}

QJsonObject read_link(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// ---- processes

bool messenger_semaphore_exists() {
  HANDLE semaphore = OpenSemaphoreA(SYNCHRONIZE, FALSE, "{D52621EF-E111-4ECA-86F5-307807AF8700}");
  if (!semaphore) return false;
  // By the rules of Windows an open handle keeps the semaphore alive, so holding it would make
  // later checks find a messenger that has ended.
  CloseHandle(semaphore);
  return true;
}

std::vector<int> processes_below(const std::string& folder) {
  std::vector<int> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only the entries of /proc with purely numeric names are processes.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code link_ec;
    const std::string exe = fs::read_symlink(entry.path() / "exe", link_ec).string();
    // The link cannot be read for a process that has just ended or belongs to another user; such
    // entries are skipped.
    if (link_ec) continue;
    // The added slash keeps "/r/bin" from matching "/r/bin2/x". A program whose file was deleted
    // still matches, since Linux only appends a note to the path.
    if (exe.rfind(folder + "/", 0) == 0) {
      // A zombie has no executable any more; count only live processes.
      std::ifstream stat(entry.path() / "stat");
      std::string pid, comm, state;
      stat >> pid >> comm >> state;
      if (state != "Z") pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

bool wait_until_gone(int pid, int timeout_ms) {
  return wait_for(
      [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        std::string p, comm, state;
        stat >> p >> comm >> state;
        // A zombie counts as gone: it no longer runs, and its entry stays until its parent
        // collects it.
        return state == "Z";
      },
      timeout_ms);
}

void kill_processes_below(const std::string& folder) {
  // The list is taken once, so a process started during the loop is not covered. Waiting after
  // each signal lets callers delete the folders right afterwards.
  for (int pid : processes_below(folder)) {
    ::kill(pid, SIGKILL);
    wait_until_gone(pid, 2000);
  }
}

// The members are initialised in the order of their declaration, so `product` has to stay declared
// before bin, install and updates, which are built from it.
layout::layout(const std::string& r)
    : root(r),
      product(r + "/AppData/Roaming/Zintra"),
      bin(product + "/bin"),
      install(product + "/install"),
      updates(product + "/updates"),
      local_product(r + "/AppData/Local/Zintra"),
      temp(r + "/AppData/Local/Temp"),
      desktop(r + "/Desktop"),
      programs(r + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"),
      taskbar_pins(r + "/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/User Pinned/TaskBar"),
      start_pins(r + "/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/User Pinned/StartMenu"),
      objects(r + "/objects") {}

std::map<std::string, std::string> files_below(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file()) files[e.path().string()] = zintra_test::read_file(e.path().string());
  return files;
}

std::string fixture::case_root(const std::string& name) const {
  std::string r = path(name);
  fs::create_directory(r);
  ::chmod(r.c_str(), 0700);
  return r;
}

void fixture::TearDown() {
  // Runs before the base class's teardown, so that no process of the test is still using the
  // profile by then.
  kill_processes_below(root());
  profile_fixture::TearDown();
}

void installer_fixture::SetUp() {
  fixture::SetUp();
  ZINTRA_REQUIRE(QFileInfo::exists(zintra_test::installer_exe()), "the installer executable is not built");
}

}  // namespace e2e
