// Answer queues and the tick source, on every host.
#include <gtest/gtest.h>

#include "forms/TestHooks.h"

namespace ytk::forms {
namespace {

TEST(TestHooks, AnswersComeOutInTheOrderQueued) {
  ClearAnswers();
  QueueModalResult(6);
  QueueSystemClose();
  int ran = 0;
  QueueModalAction([&](TForm&) { ++ran; });
  EXPECT_EQ(PendingModalAnswers(), 3u);
  auto a = TakeModalAnswer();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, TModalAnswer::kResult);
  EXPECT_EQ(a->modalResult, 6);
  EXPECT_EQ(TakeModalAnswer()->kind, TModalAnswer::kSystemClose);
  EXPECT_EQ(TakeModalAnswer()->kind, TModalAnswer::kAction);
  EXPECT_FALSE(TakeModalAnswer());

  QueueFileDialogAnswer(std::string("a.txt"));
  QueueFileDialogAnswer(std::nullopt);
  auto f1 = TakeFileDialogAnswer();
  ASSERT_TRUE(f1 && *f1);
  EXPECT_EQ(**f1, "a.txt");
  auto f2 = TakeFileDialogAnswer();
  ASSERT_TRUE(f2);
  EXPECT_FALSE(*f2);  // Cancel
  EXPECT_FALSE(TakeFileDialogAnswer());
}

TEST(TestHooks, UnansweredReachesTheHook) {
  std::string seen;
  SetUnansweredHook([&](const std::string& what) { seen = what; });
  ReportUnanswered("the box");
  EXPECT_EQ(seen, "the box");
  SetUnansweredHook(nullptr);
  ReportUnanswered("no hook: only logged");
}

TEST(TestHooks, TickSourceCanBeInjected) {
  uint64_t now = 1000;
  SetTickSource([&] { return now; });
  EXPECT_EQ(TickCount(), 1000u);
  now += 250;
  EXPECT_EQ(TickCount(), 1250u);
  SetTickSource(nullptr);
  uint64_t a = TickCount(), b = TickCount();
  EXPECT_LE(a, b);
}

}  // namespace
}  // namespace ytk::forms
