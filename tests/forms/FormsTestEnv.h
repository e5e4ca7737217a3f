// The forms tests run with no person: every box needs a queued answer.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "forms/Application.h"
#include "forms/TestHooks.h"

namespace ytktest {

// Checks that the test used every answer it queued and left no loop terminated.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Pumps until Done is true; a hang guard (not a timing check) ends it after a generous wait.
  template <class F>
  bool PumpUntil(F done) {
    return PumpUntilImpl([&] { return static_cast<bool>(done()); });
  }
  std::vector<std::string> unanswered_;

 private:
  bool PumpUntilImpl(const std::function<bool()>& done);
};

// The process-wide texts and language values a form's translation changes (the message box's
// captions and titles, the application's title and hint, the language font and character
// set), put back when this ends.
class ScopedAppTexts {
 public:
  ScopedAppTexts();
  ~ScopedAppTexts();
  ScopedAppTexts(const ScopedAppTexts&) = delete;
  ScopedAppTexts& operator=(const ScopedAppTexts&) = delete;

 private:
  std::vector<std::string> buttons_, titles_;
  std::string title_, hint_, fontName_;
  uint8_t charset_;
};

// Presses Key as the keyboard does: the modifiers (ssShift, ssCtrl) are down in the thread's key
// state while the key's messages go through the loop to the focused window.
void PressKey(uint16_t key, int shift = 0);

// Counts the messages of a range that reach one window (subclassed on top of the layer) while
// Counting is set; removed when destroyed.
class MessageCounter {
 public:
  MessageCounter(HWND hwnd, UINT first, UINT last);
  ~MessageCounter();
  MessageCounter(const MessageCounter&) = delete;
  MessageCounter& operator=(const MessageCounter&) = delete;
  bool Counting = true;
  int Count = 0;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND hwnd_;
  WNDPROC old_;
  UINT first_, last_;
};

}  // namespace ytktest
