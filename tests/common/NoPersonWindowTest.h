// A window test in no-person mode: each question a window asks takes a queued answer; one asked
// with none queued, or a modal answer left unused, fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/qLogSystem.h"
#include "forms/TestHooks.h"

namespace ytktest {

class NoPersonWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ytk::InitLogSystem();
    ytk::forms::SetNoPersonMode(true);
    ytk::forms::SetUnansweredHook([this](const std::string& what) { unanswered.push_back(what); });
    ytk::forms::ClearAnswers();
  }
  void TearDown() override {
    EXPECT_TRUE(unanswered.empty()) << unanswered.front();
    EXPECT_EQ(ytk::forms::PendingModalAnswers(), 0u);
    ytk::forms::ClearAnswers();
  }
  std::vector<std::string> unanswered;  // what was asked with no answer queued
};

}  // namespace ytktest
