// The thread context's maker, and natively the thread-local slot that holds the context.
#include "core/runtime/qThreadContext.h"

#include <atomic>

namespace ytk {
namespace {

ThreadContext* MakeCoreContext() { return new ThreadContext; }

std::atomic<ThreadContextMaker> g_maker{&MakeCoreContext};
std::atomic<bool> g_contextMade{false};

}  // namespace

bool SetThreadContextMaker(ThreadContextMaker maker) {
  if (!maker || g_contextMade.load()) return false;
  g_maker.store(maker);
  return true;
}

namespace thread_context_detail {

ThreadContext* MakeThreadContext() {
  g_contextMade.store(true);
  return g_maker.load()();
}

}  // namespace thread_context_detail

#ifndef _WIN32
ThreadContext& ThreadCtx() {
  static thread_local std::unique_ptr<ThreadContext> context(thread_context_detail::MakeThreadContext());
  return *context;
}
#endif

}  // namespace ytk
