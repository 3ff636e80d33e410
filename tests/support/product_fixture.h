#pragma once
// A fresh profile root with the embedded product configuration and empty
// install-path caches, before and after every test. Header only: the tests
// that use it link the configuration and the install logic themselves.

#include "config/config.h"
#include "installer/logic/paths.h"
#include "tests/support/profile_fixture.h"

namespace zintra_test {

class product_fixture : public profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    config::reset_config();
    installer::logic::reset_path_caches_for_tests();
  }
  void TearDown() override {
    config::reset_config();
    installer::logic::reset_path_caches_for_tests();
    profile_fixture::TearDown();
  }
};

}  // namespace zintra_test
