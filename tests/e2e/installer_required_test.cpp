// Every end-to-end test runs the installer executable: run again without it,
// each one fails in CI and is skipped elsewhere; none passes without it.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/profile_fixture.h"
#include "tests/support/self_run.h"

namespace {

struct outcome {
  int tests = 0, failed = 0, skipped = 0;
};

// The counts of a GoogleTest JSON report.
outcome read_report(const std::string& report) {
  outcome counted;
  const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(zintra_test::read_file(report))).object();
  for (const QJsonValue suite : all.value("testsuites").toArray()) {
    for (const QJsonValue test : suite.toObject().value("testsuite").toArray()) {
      ++counted.tests;
      if (test.toObject().contains("failures")) ++counted.failed;
      if (test.toObject().value("result").toString() == "SKIPPED") ++counted.skipped;
    }
  }
  return counted;
}

// The end-to-end tests of this executable: those of the suites "e2e_*".
int end_to_end_tests() {
  const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
  int count = 0;
  for (int i = 0; i < all.total_test_suite_count(); ++i)
    if (std::string(all.GetTestSuite(i)->name()).rfind("e2e_", 0) == 0) count += all.GetTestSuite(i)->total_test_count();
  return count;
}

class installer_required : public zintra_test::profile_fixture {};

TEST_F(installer_required, every_end_to_end_test_fails_in_ci_and_is_skipped_elsewhere_without_it) {
  const std::string no_build = path("no-build");
  ASSERT_GT(end_to_end_tests(), 0);
  for (const bool ci : {true, false}) {
    SCOPED_TRACE(ci ? "CI" : "not CI");
    const std::string report = path("report.json");
    const int code = zintra_test::run_self("e2e_*", report, {{"ZINTRA_BUILD_DIR", no_build}, {"CI", ci ? "1" : ""}});
    EXPECT_EQ(code, ci ? 1 : 0);
    const outcome seen = read_report(report);
    EXPECT_EQ(seen.tests, end_to_end_tests());
    EXPECT_EQ(seen.failed, ci ? seen.tests : 0);
    EXPECT_EQ(seen.skipped, ci ? 0 : seen.tests);
  }
}

}  // namespace
