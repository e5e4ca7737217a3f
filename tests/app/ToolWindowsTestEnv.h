// What the tool-window tests share: no-person mode with a failing hook for unanswered boxes,
// keys shown untranslated (an empty dictionary), a scratch folder and its work folders.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "TestUtil.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "engine/qAVKernel.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "forms/TestHooks.h"

namespace ytk::app {

class ToolWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forms::SetNoPersonMode(true);
    forms::SetUnansweredHook([this](const std::string& what) { unanswered.push_back(what); });
    forms::ClearAnswers();
    ThreadCtx().Translate = nullptr;
    removal_.WorkFolderRoot = dir.File("work\\");
  }
  void TearDown() override {
    EXPECT_TRUE(unanswered.empty()) << unanswered.front();
    EXPECT_EQ(forms::PendingModalAnswers(), 0u);
    EXPECT_EQ(forms::PendingFileDialogAnswers(), 0u);
    forms::ClearAnswers();
  }
  // Lines of Lines that begin with Prefix.
  static int CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // The next message box is answered with Result; its text is added to Boxes.
  void AnswerBox(int result) {
    forms::QueueModalAction([this, result](forms::TForm& f) {
      auto* m = forms::FindControl<forms::TLabel>(f, "Message");
      boxes.push_back(m ? m->Caption() : "(no message box)");
      f.SetModalResult(result);
    });
  }
  static void Write(const std::string& path, size_t size, char fill = 'x') {
    ASSERT_TRUE(ytktest::WriteFileBytes(path, std::string(size, fill))) << path;
  }

  ytktest::TempDir dir;
  std::vector<std::string> unanswered;
  std::vector<std::string> boxes;
  ytktest::OwnRemovalSettings removal_;
};

// A form handed over by the answer queue, moved out of sight of the other programs' windows.
template <class Form>
Form& Offscreen(forms::TForm& f) {
  auto* form = dynamic_cast<Form*>(&f);
  if (!form) throw std::runtime_error("another form");
  SetWindowPos(f.Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return *form;
}

}  // namespace ytk::app
