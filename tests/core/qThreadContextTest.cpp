// The core thread context: one per thread, empty on a new thread, and a maker that cannot change
// once contexts exist.
#include "core/runtime/qThreadContext.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/runtime/qLogSystem.h"

namespace ytk {
namespace {

ThreadContext* MakeNothing() { return nullptr; }

TEST(ThreadContext, EachThreadHasItsOwnEmptyContext) {
  InitLogSystem();
  ThreadCtx().StopFlag = 1;
  ThreadCtx().SpoolLogFile = "spool.log";
  ThreadContext* mine = &ThreadCtx();
  ThreadContext* other = nullptr;
  bool empty = false;
  std::thread t([&] {
    ThreadContext& c = ThreadCtx();
    other = &c;
    empty = !c.Logger && !c.Progress && !c.Translate && c.StopFlag == 0 && c.PauseFlag == 0 && c.SpoolLogFile.empty();
  });
  t.join();
  EXPECT_TRUE(empty);
  EXPECT_NE(other, mine);
  EXPECT_EQ(&ThreadCtx(), mine);  // the same object on every call of a thread
  EXPECT_NE(ThreadCtx().Logger, nullptr);
  ThreadCtx().StopFlag = 0;
  ThreadCtx().SpoolLogFile.clear();
}

TEST(ThreadContext, MakerCannotChangeOnceAContextExists) {
  ThreadCtx();
  EXPECT_FALSE(SetThreadContextMaker(&MakeNothing));
  EXPECT_FALSE(SetThreadContextMaker(nullptr));
  // New threads still get a context of the kind installed at start.
  bool made = false;
  std::thread t([&] { made = ThreadCtx().StopFlag == 0; });
  t.join();
  EXPECT_TRUE(made);
}

}  // namespace
}  // namespace ytk
