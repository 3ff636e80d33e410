/*
 * Keeps one mutex-guarded record for the whole process: a flag that stays set after the first
 * note, and log lines that wait there until they are taken.
 */
#include "installer/logic/kept_backups.h"

#include <mutex>
#include <utility>

namespace installer::logic {
namespace {

struct kept_backups {
  std::mutex lock;
  bool any = false;
  std::vector<std::string> unlogged;
};

kept_backups& kept() {
  static kept_backups k;
  return k;
}

}  // namespace

void note_kept_backup(const QString& backup, const QString& destination) {
  kept_backups& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  k.any = true;
  k.unlogged.push_back(("move back failed, install folder kept: " + backup + " " + destination).toStdString());
}

bool install_folder_holds_backups() {
  kept_backups& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  return k.any;
}

std::vector<std::string> take_kept_backup_lines() {
  kept_backups& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  // Moves the lines out and leaves the list empty, so no line is returned twice; any stays true.
  return std::exchange(k.unlogged, {});
}

}  // namespace installer::logic
