// The silent abort: thrown to unwind a long operation that the user stopped. Every window
// procedure, timer, hook and thread entry swallows it without a message box.
#pragma once

#include <exception>

namespace ytk::forms {

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace ytk::forms
