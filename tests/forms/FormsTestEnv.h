// The forms tests run with no person: every box needs a queued answer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/Application.h"
#include "forms/TestHooks.h"

namespace ytktest {

// Checks that the test used every answer it queued and left no loop terminated.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Pumps until Done is true; a hang guard (not a timing check) ends it after a generous wait.
  template <class F>
  bool PumpUntil(F done) {
    return PumpUntilImpl([&] { return static_cast<bool>(done()); });
  }
  std::vector<std::string> unanswered_;

 private:
  bool PumpUntilImpl(const std::function<bool()>& done);
};

}  // namespace ytktest
