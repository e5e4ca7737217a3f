// The thread context on Windows: one object per thread in a fiber-local slot, made on first use
// and freed by the slot's callback when the thread ends. The toolchain's thread_local objects
// with destructors can be destroyed after their storage is freed at thread exit.
#include <windows.h>

#include <cstdlib>

#include "core/runtime/qThreadContext.h"

namespace ytk {
namespace {

void WINAPI FreeThreadContext(void* context) { delete static_cast<ThreadContext*>(context); }

DWORD ContextSlot() {
  static const DWORD slot = [] {
    DWORD s = FlsAlloc(&FreeThreadContext);
    // Without a slot no thread has a context, and every call would fail in odd ways.
    if (s == FLS_OUT_OF_INDEXES) std::abort();
    return s;
  }();
  return slot;
}

}  // namespace

ThreadContext& ThreadCtx() {
  DWORD slot = ContextSlot();
  auto* context = static_cast<ThreadContext*>(FlsGetValue(slot));
  if (!context) {
    context = thread_context_detail::MakeThreadContext();
    FlsSetValue(slot, context);
  }
  return *context;
}

}  // namespace ytk
