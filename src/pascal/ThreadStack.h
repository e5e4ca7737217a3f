// How much of the calling thread's own stack lies below a given address, so that the evaluator
// can size its recursion budget from the real stack rather than from a guess.
#pragma once

#include <cstddef>

namespace ytk::pas {

// Bytes between Here (an address on the current thread's stack) and the stack's far end;
// 0 when the platform does not tell.
size_t StackBytesBelow(const void* here);

}  // namespace ytk::pas
