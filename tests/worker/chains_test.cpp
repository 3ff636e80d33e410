// The five chains with their real steps on a fresh profile root, each step
// made to fail through the stand-in's fault injection: the exact sequence of
// signals the worker emits.

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>

#include "installer/logic/option_flags.h"
#include "installer/logic/paths.h"
#include "installer/logic/worker.h"
#include "platform/system/fault_injection.h"
#include "platform/system/scoped_handle.h"
#include "tests/e2e/e2e_support.h"
#include "tests/worker/signal_recorder.h"

namespace {

namespace fs = std::filesystem;
using installer::logic::get_worker;
using strings = std::vector<std::string>;

// A handle standing in for the single-instance semaphore.
HANDLE new_handle() { return platform::make_handle(std::make_unique<platform::kernel_object>()); }

// Each case drives the shared worker of get_worker and compares the recorder's whole event list,
// so the order and repetition of signals count as much as their presence.
class chains : public e2e::fixture {
 protected:
  void SetUp() override {
    e2e::fixture::SetUp();
    // Each case gets its own root, so paths cached by an earlier case must be dropped before a
    // chain resolves any.
    installer::logic::reset_path_caches_for_tests();
    // The option flags outlive a case; without this reset, a case that turned appx on would change
    // the chains of the next one.
    set_appx(false);
  }
  void TearDown() override {
    // Late signals must arrive while rec still exists and before the base fixture tears down, and
    // the check below then covers them too.
    worker_test::settle();
    EXPECT_FALSE(rec.account_selected);
    e2e::fixture::TearDown();
  }
  static void set_appx(bool on) {
    // Reading the current flags first leaves the other options as they were.
    installer::logic::option_flags flags = installer::logic::get_option_flags();
    flags.appx = on;
    installer::logic::set_option_flags(flags);
  }
  // Notes at every progress value whether the semaphore's owner still holds it.
  void watch(const scoped_handle& owner) {
    // The direct connection samples owner during the emission itself. The recorder connected its
    // own slot earlier, in its constructor, so every note lands right after its progress line.
    // owner is captured by reference and must outlive the chain.
    QObject::connect(get_worker(), &installer::logic::worker::progress, &rec,
                     [this, &owner](int) { rec.note(owner ? "held" : "closed"); }, Qt::DirectConnection);
  }
  std::string bin(const std::string& name) const { return path("AppData/Roaming/Zintra/bin/" + name); }

  worker_test::signal_recorder rec;
};

// The failure cases take their expected events from the front of this list: the first 5 entries
// end at the third "progress 30", the first 8 at "progress 85". Changing an entry shifts those
// counts.
const strings install_ok{"progress 5",  "progress 20", "progress 30", "progress 30", "progress 30",
                         "progress 40", "progress 60", "progress 85", "progress 100", "finish"};

TEST_F(chains, install_runs_every_step_and_starts_the_messenger) {
  get_worker()->install_chain();
  rec.wait_for_end();
  EXPECT_EQ(rec.events, install_ok);
  EXPECT_TRUE(fs::is_regular_file(bin("zintra.exe")));
  EXPECT_TRUE(e2e::wait_for([&] { return !e2e::processes_below(path("AppData/Roaming/Zintra/bin")).empty(); }, 5000));
  EXPECT_TRUE(e2e::hive(root()).value("Software\\zintra.desktop", "path").has_value());
}

TEST_F(chains, install_with_appx_stops_after_the_shortcuts) {
  set_appx(true);
  get_worker()->install_chain();
  rec.wait_for_end();
  // The values jump from 40 to 100; the 60 and 85 of install_ok are absent, in line with the
  // missing registry value and process below.
  EXPECT_EQ(rec.events, (strings{"progress 5", "progress 20", "progress 30", "progress 30", "progress 30",
                                 "progress 40", "progress 100", "finish"}));
  EXPECT_TRUE(fs::is_regular_file(path("Desktop/Zintra.lnk")));
  EXPECT_FALSE(e2e::hive(root()).value("Software\\zintra.desktop", "path").has_value());
  EXPECT_TRUE(e2e::processes_below(root()).empty());
}

TEST_F(chains, install_reports_a_failed_step_twice_and_stops) {
  // progress_values is how many leading entries of install_ok come before the error. For the
  // SHGetSpecialFolderPathW row, 7 entries run through "progress 60", and "error 12" follows
  // twice.
  struct row {
    const char* call;
    const char* subject;
    int progress_values;
    int code;
  };
  const row rows[] = {
      {"FindResourceW", "", 5, 19},           // install_files
      {"RegOpenKeyExW", "Software", 6, 7},   // write_install_registry
      {"SHGetSpecialFolderPathW", "", 7, 12},  // create_shortcuts
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.call);
    // The rows share one recorder. Old events would precede the new ones, and an errors count
    // still at 2 would end wait_for_end's loop at once. finished needs no reset, since no row
    // expects a finish.
    rec.events.clear();
    rec.errors = 0;
    // Drops the previous row's fault, so that only this row's call is armed.
    platform::fault::clear();
    platform::fault::arm(r.call, r.subject);
    get_worker()->install_chain();
    rec.wait_for_end();
    strings expected(install_ok.begin(), install_ok.begin() + r.progress_values);
    expected.push_back("error " + std::to_string(r.code));
    expected.push_back("error " + std::to_string(r.code));
    EXPECT_EQ(rec.events, expected);
    EXPECT_TRUE(e2e::processes_below(root()).empty());
  }
}

TEST_F(chains, install_whose_start_fails_reports_once_and_finishes) {
  platform::fault::arm("CreateProcessW");
  get_worker()->install_chain();
  rec.wait_for_end();
  // Eight entries reach "progress 85"; a single error and the finish then stand where "progress
  // 100" would be. One error does not end the recorder's wait, so the finish is still collected.
  strings expected(install_ok.begin(), install_ok.begin() + 8);
  expected.insert(expected.end(), {"error 5", "finish"});
  EXPECT_EQ(rec.events, expected);
  // An assertion rather than an expectation, because the next line indexes the first element.
  ASSERT_EQ(rec.error_texts.size(), 1u);
  EXPECT_EQ(rec.error_texts[0], "start process: \"" + QString::fromStdString(bin("zintra.exe")) + "\"");
}

TEST_F(chains, final_update_closes_the_semaphore_before_starting_the_messenger) {
  scoped_handle owner(new_handle());
  watch(owner);
  get_worker()->update_final_chain(&owner);
  rec.wait_for_end();
  // The value 85 comes twice, first with the semaphore held and then with it closed, which places
  // the release between the two emissions.
  EXPECT_EQ(rec.events, (strings{"progress 5",  "held", "progress 20", "held", "progress 30", "held",
                                 "progress 30", "held", "progress 30", "held", "progress 40", "held",
                                 "progress 60", "held", "progress 85", "held", "progress 85", "closed",
                                 "progress 90", "closed", "progress 100", "closed", "finish"}));
  // The chain was given the address of this handle, so its release shows in the test's own
  // variable.
  EXPECT_FALSE(owner);
}

TEST_F(chains, final_update_keeps_the_semaphore_when_unpacking_fails) {
  scoped_handle owner(new_handle());
  platform::fault::arm("FindResourceW");
  get_worker()->update_final_chain(&owner);
  rec.wait_for_end();
  // The error comes after the third 30, before the point where the successful run releases the
  // semaphore, so owner must still be set.
  EXPECT_EQ(rec.events, (strings{"progress 5", "progress 20", "progress 30", "progress 30", "progress 30",
                                 "error 19", "error 19"}));
  EXPECT_TRUE(owner);
}

TEST_F(chains, final_update_whose_start_fails_ends_there_with_the_semaphore_closed) {
  scoped_handle owner(new_handle());
  platform::fault::arm("CreateProcessW");
  get_worker()->update_final_chain(&owner);
  rec.wait_for_end();
  // The second 85 of the successful run is missing. The semaphore is closed all the same: the
  // release comes before the start and is not undone when the start fails.
  EXPECT_EQ(rec.events, (strings{"progress 5", "progress 20", "progress 30", "progress 30", "progress 30",
                                 "progress 40", "progress 60", "progress 85", "error 5", "error 5"}));
  EXPECT_FALSE(owner);
  // delete_updates_from_temp did not run: no temporary copy was made.
  QDir temp(QString::fromStdString(path("AppData/Local/Temp")));
  EXPECT_TRUE(temp.entryList({"zin*"}, QDir::Files).isEmpty());
}

TEST_F(chains, update_unpacks_then_records_the_version) {
  get_worker()->update_chain();
  rec.wait_for_end();
  EXPECT_EQ(rec.events, (strings{"progress 5", "progress 95", "progress 100", "finish"}));
}

TEST_F(chains, update_whose_unpacking_fails_reports_twice_and_nothing_more) {
  platform::fault::arm("FindResourceW");
  get_worker()->update_chain();
  rec.wait_for_end();
  // No finish follows, so it is the second error that ends the wait; the missing update_version
  // shows that the recording step did not run.
  EXPECT_EQ(rec.events, (strings{"progress 5", "error 19", "error 19"}));
  EXPECT_FALSE(e2e::hive(root()).value("Software\\zintra.desktop", "update_version").has_value());
}

TEST_F(chains, uninstall_releases_the_semaphore_before_the_temporary_copy_starts) {
  scoped_handle owner(new_handle());
  watch(owner);
  get_worker()->uninstall_chain(&owner);
  rec.wait_for_end();
  // The last "held" stands at 80 and the first "closed" at 100, so the release falls between these
  // two values.
  EXPECT_EQ(rec.events, (strings{"progress 10", "held", "progress 20", "held", "progress 40", "held", "progress 60",
                                 "held", "progress 80", "held", "progress 100", "closed", "finish"}));
}

TEST_F(chains, uninstall_reports_a_failed_step_once_and_goes_on) {
  platform::fault::arm("SHGetSpecialFolderPathW");
  get_worker()->uninstall_chain();
  rec.wait_for_end();
  // "error 12" takes the place of "progress 60" and the chain still reaches its finish, unlike the
  // install chain, which stops at the same failing call.
  EXPECT_EQ(rec.events,
            (strings{"progress 10", "progress 20", "progress 40", "error 12", "progress 80", "progress 100", "finish"}));
}

TEST_F(chains, launch_starts_the_messenger_then_finishes_after_success_and_failure) {
  // With appx on, the install unpacks the program without starting it, so a process found further
  // down can only come from launch_chain.
  set_appx(true);
  get_worker()->install_chain();
  rec.wait_for_end();
  rec.events.clear();
  // Left set, this flag would make wait_for_end skip its loop and go straight to settling.
  rec.finished = false;
  get_worker()->launch_chain();
  rec.wait_for_end();
  EXPECT_EQ(rec.events, (strings{"progress 100", "finish"}));
  EXPECT_TRUE(e2e::wait_for([&] { return !e2e::processes_below(path("AppData/Roaming/Zintra/bin")).empty(); }, 5000));

  rec.events.clear();
  rec.finished = false;
  platform::fault::arm("CreateProcessW");
  get_worker()->launch_chain();
  rec.wait_for_end();
  // The failed start replaces "progress 100" with one error, and the finish comes either way.
  EXPECT_EQ(rec.events, (strings{"error 5", "finish"}));
}

}  // namespace
