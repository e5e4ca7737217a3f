// Stack bounds of the current thread: the reserved region on Windows, the thread attributes
// of the C library elsewhere. Asked once per thread; the stack does not move.
#include "pascal/ThreadStack.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace ytk::pas {

namespace {

// Lowest usable address of this thread's stack (stacks grow down on every target), 0 if unknown.
uintptr_t QueryStackLow() {
#ifdef _WIN32
  // The whole stack is one reservation; its base is the far end. The guard pages above it are
  // left to the caller's reserve.
  MEMORY_BASIC_INFORMATION mbi{};
  char probe = 0;
  if (VirtualQuery(&probe, &mbi, sizeof mbi) != sizeof mbi) return 0;
  return reinterpret_cast<uintptr_t>(mbi.AllocationBase);
#else
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* addr = nullptr;
  size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0) return 0;
  return reinterpret_cast<uintptr_t>(addr);
#endif
}

}  // namespace

size_t StackBytesBelow(const void* here) {
  thread_local uintptr_t low = QueryStackLow();
  uintptr_t h = reinterpret_cast<uintptr_t>(here);
  return low && h > low ? h - low : 0;
}

}  // namespace ytk::pas
