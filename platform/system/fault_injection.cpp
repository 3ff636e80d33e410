/*
 * Decides whether a named call should fail on purpose. Rules come from the environment variable,
 * read once on first use, and from arm; hit looks for the first rule that fits and uses up one of
 * its counts. All of this shares one locked table, with an atomic flag in front so that runs
 * without rules skip the lock.
 */
#include "platform/system/fault_injection.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/system/text.h"

namespace platform::fault {
namespace {

struct rule {
  std::string call;
  // Lower case; matched as a part of the call's subject, so an empty one fits every subject.
  std::string subject;
  int count;  // < 0: unlimited; a rule of count 0 is never kept
};

struct table {
  std::mutex lock;
  std::vector<rule> rules;
  bool env_read = false;
  // False while no rule is armed and the environment was read: the calls of
  // a run without faults then take no lock.
  std::atomic<bool> may_hit{true};
};

// Under the lock, after every change of the rules.
void update_may_hit(table& t) { t.may_hit.store(!t.rules.empty() || !t.env_read, std::memory_order_release); }

table& faults() {
  static table t;
  return t;
}

// Entries are separated by ';' and read call=subject#count, the last two parts optional.
// "CertOpenSystemStoreW=ROOT#2;IPropertyStore::Commit" gives a rule for "root" with count 2 and an
// unlimited one (-1) for any subject.
void read_environment(table& t) {
  if (t.env_read) return;
  t.env_read = true;
  const char* env = std::getenv("ZINTRA_FAULTS");
  if (!env) return;
  std::string_view all(env);
  while (!all.empty()) {
    auto end = all.find(';');
    std::string_view entry = all.substr(0, end);
    all = end == std::string_view::npos ? std::string_view{} : all.substr(end + 1);
    if (entry.empty()) continue;
    int count = -1;
    // The last '#' starts the count, so a subject may contain '#' if a count follows it.
    if (auto hash = entry.rfind('#'); hash != std::string_view::npos) {
      count = std::atoi(std::string(entry.substr(hash + 1)).c_str());
      entry = entry.substr(0, hash);
    }
    std::string_view call = entry, subject;
    // The first '=' ends the call name; later ones belong to the subject.
    if (auto eq = entry.find('='); eq != std::string_view::npos) {
      call = entry.substr(0, eq);
      subject = entry.substr(eq + 1);
    }
    if (count != 0) t.rules.push_back({std::string(call), platform::lower_case(subject), count});
  }
}

}  // namespace

void arm(std::string call, std::string subject, int count) {
  auto& t = faults();
  std::lock_guard<std::mutex> g(t.lock);
  // Read before adding, so that environment rules stand ahead of armed ones and are tried first.
  read_environment(t);
  if (count != 0) t.rules.push_back({std::move(call), platform::lower_case(subject), count});
  update_may_hit(t);
}

void clear() {
  auto& t = faults();
  std::lock_guard<std::mutex> g(t.lock);
  // Marked as read even if it never was, so the environment's rules cannot appear after a clear.
  t.env_read = true;
  t.rules.clear();
  update_may_hit(t);
}

bool hit(std::string_view call, std::string_view subject) {
  auto& t = faults();
  if (!t.may_hit.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> g(t.lock);
  read_environment(t);
  update_may_hit(t);
  if (t.rules.empty()) return false;
  const std::string subj = platform::lower_case(subject);
  for (auto it = t.rules.begin(); it != t.rules.end(); ++it) {
    // The call must match exactly, the subject only in part: subject "2" for SHGetFolderPathW also
    // hits 26 and 28.
    if (it->call != call || subj.find(it->subject) == std::string::npos) continue;
    // Count 2 fails two calls: it drops to 1, then to 0, and the rule is removed. Negative counts
    // are left alone. Erasing invalidates `it`, so the loop must end here.
    if (it->count > 0 && --it->count == 0) t.rules.erase(it);
    update_may_hit(t);
    return true;
  }
  return false;
}

bool hit(std::string_view call, std::wstring_view subject) {
  // Tested here as well to spare the UTF-8 conversion when no rule is armed.
  if (!faults().may_hit.load(std::memory_order_acquire)) return false;
  return hit(call, std::string_view(to_utf8(subject)));
}

}  // namespace platform::fault
