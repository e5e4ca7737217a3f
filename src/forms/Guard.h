// The one guard every window procedure, timer, notification, hook and thread entry goes
// through: no C++ exception may cross user32 frames.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "forms/EAbort.h"

namespace ytk::forms {

// Logs the failure at the error level and shows the application's error box.
void ReportException(const char* where, const std::string& message) noexcept;

// Runs F; a silent abort is swallowed, anything else reported. True when F returned normally.
template <class F>
bool Guarded(const char* where, F&& f) noexcept {
  std::string message;
  try {
    std::forward<F>(f)();
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& e) {
    try {
      message = e.what();
    } catch (...) {
    }
  } catch (...) {
    message = "unknown exception";
  }
  ReportException(where, message);
  return false;
}

}  // namespace ytk::forms
