// The per-thread engine context on Windows: one object per thread in a fiber-local slot, made
// on first use and freed by the slot's callback when the thread ends. It lives in the core
// library because the log system (core) reaches the context too.
#include <windows.h>

#include <cstdlib>

#include "engine/qAVKernel.h"

namespace ytk {
namespace {

void WINAPI FreeThreadContext(void* context) { delete static_cast<EngineContext*>(context); }

DWORD ContextSlot() {
  static const DWORD slot = [] {
    DWORD s = FlsAlloc(&FreeThreadContext);
    // Without a slot no thread has a context, and every engine call would fail in odd ways.
    if (s == FLS_OUT_OF_INDEXES) std::abort();
    return s;
  }();
  return slot;
}

}  // namespace

EngineContext* CurrentThreadContext() {
  DWORD slot = ContextSlot();
  auto* context = static_cast<EngineContext*>(FlsGetValue(slot));
  if (!context) {
    context = new EngineContext;
    FlsSetValue(slot, context);
  }
  return context;
}

}  // namespace ytk
