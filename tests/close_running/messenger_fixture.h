#pragma once
// A fresh profile with the stand-in messenger installed into the bin folder
// and recorded in the registry, and helpers that start copies of it as
// separate processes and run steps on a pool thread, as the worker does.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtConcurrent>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "installer/logic/paths.h"
#include "platform/registry/registry.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/programs.h"

namespace zintra_test {

class messenger_fixture : public profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    installer::logic::reset_path_caches_for_tests();
    installed = installer::logic::get_product_exe_path();
    install_copy(installed);
    record_installed_path(windows_form(installed));
  }

  void TearDown() override {
    for (auto& process : processes) {
      process->kill();
      process->waitForFinished(5000);
    }
    processes.clear();
    installer::logic::reset_path_caches_for_tests();
    profile_fixture::TearDown();
  }

  static QString windows_form(QString path) { return path.replace('/', '\\'); }

  // Copies the stand-in messenger to `path`.
  static void install_copy(const QString& path) {
    const QString source = messenger_exe();
    ASSERT_TRUE(QFileInfo::exists(source)) << source.toStdString();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(source, path));
    QFile::setPermissions(path, QFile::permissions(source) | QFile::ExeOwner);
  }

  // Writes the "path" value that the registry steps record for the product.
  static void record_installed_path(const QString& value) {
    const std::wstring key_path = (QStringLiteral("Software\\") + installer::logic::get_product_key_name()).toStdWString();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring data = value.toStdWString();
    EXPECT_EQ(RegSetValueExW(key, L"path", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Moves the product folder elsewhere and links it back, as a user moves an
  // application's folder to another disk; the installed copy is reached
  // through the link.
  void move_product_folder_and_link_back() {
    const std::string product = installer::logic::get_product_folder().toStdString();
    const std::string moved = path("moved-product");
    ASSERT_EQ(::rename(product.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(moved.c_str(), product.c_str()), 0);
  }

  // Starts `exe` (the installed copy by default) with the stand-in's switches
  // and waits until it serves; null when it did not come up.
  QProcess* start(const QStringList& switches, QString exe = {}) {
    if (exe.isEmpty()) exe = installed;
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(exe, QStringList{"/startup"} + switches);
    if (!process->waitForStarted(5000)) return nullptr;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("ready") && clock.elapsed() < 5000) {
      process->waitForReadyRead(100);
      out += process->readAllStandardOutput();
    }
    if (!out.contains("ready")) return nullptr;
    processes.push_back(std::move(process));
    return processes.back().get();
  }

  static quint32 pid_of(QProcess* process) { return static_cast<quint32>(process->processId()); }

  // True when the process was killed (not ended by itself) within `ms`.
  static bool killed(QProcess* process, int ms = 2000) {
    return process->waitForFinished(ms) && process->exitStatus() == QProcess::CrashExit;
  }
  static bool still_running(QProcess* process) {
    return !process->waitForFinished(50) && process->state() == QProcess::Running;
  }

  // Runs `step` on a thread of the global pool and returns its result.
  template <class F>
  static auto on_pool(F step) {
    return QtConcurrent::run(step).result();
  }

  // Makes the next process enumeration fail; `enumerated` tells afterwards
  // whether anybody enumerated since.
  static void watch_enumeration();
  static bool enumerated();

  QString installed;
  std::vector<std::unique_ptr<QProcess>> processes;
};

}  // namespace zintra_test
