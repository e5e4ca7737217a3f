// Log views that grow long: every line kept, in order, with its level.
#include <windows.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"
#include "forms/LogView.h"

namespace ytktest {
namespace {

class LogMemo : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form = std::make_unique<TForm>(nullptr, "LogHost");
    form->SetClientSize(500, 300);
    form->Show();
  }
  void TearDown() override {
    form.reset();
    FormsTest::TearDown();
  }
 public:
  static std::string LineText(int i) {
    return "C:\\Windows\\System32\\drivers\\file" + std::to_string(i) + ".sys : ok";
  }

 protected:
  std::unique_ptr<TForm> form;
};

TEST_F(LogMemo, AMemoKeepsEveryLineOfALongLog) {
  auto* memo = new TMemo(form.get(), "LogMemo", false);
  memo->SetBounds(0, 0, 500, 300);
  memo->SetReadOnly(true);
  const int kLines = 5000;  // some 250,000 characters
  for (int i = 0; i < kLines; ++i) memo->AddLine(LineText(i));
  std::vector<std::string> lines = memo->Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
  EXPECT_EQ(lines[0], LineText(0));
  EXPECT_EQ(lines[kLines - 1], LineText(kLines - 1));
  // The user can still type past that into an edit memo.
  auto* notes = new TMemo(form.get(), "mmNotes");
  notes->SetBounds(0, 0, 200, 100);
  notes->SetLines(lines);
  notes->SetFocus();
  SendMessageA(notes->Handle(), EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
  SendMessageA(notes->Handle(), WM_CHAR, 'x', 1);
  EXPECT_EQ(notes->Lines().back(), LineText(kLines - 1) + "x");
}

// Both log controls, filled as a scan fills them: a line at a time, the loop pumping between.
template <class Log>
void CheckLongLog(Log* log, int lines) {
  for (int i = 0; i < lines; ++i) {
    log->AddLine(LogMemo::LineText(i), i % 3 ? clDefault : clRed, i % 11);
    if (i % 5 == 4) Application().ProcessMessages();
  }
  ASSERT_EQ(log->LineCount(), lines);
  for (int i : {0, 1, 2, lines / 2, lines - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log->LineText(i), LogMemo::LineText(i));
    EXPECT_EQ(log->LineValue(i), i % 11);
    EXPECT_EQ(log->LineColor(i), i % 3 ? clDefault : clRed);
  }
  EXPECT_EQ(log->Lines().size(), static_cast<size_t>(lines));
}

TEST_F(LogMemo, ARichLogKeepsEveryLineWithItsLevel) {
  auto* log = new TRichEdit(form.get(), "LogMemo");
  log->SetBounds(0, 0, 500, 300);
  CheckLongLog(log, 5000);
  // What the control holds, not only what the layer kept.
  EXPECT_EQ(SendMessageA(log->Handle(), EM_GETLINECOUNT, 0, 0), 5000);
}

TEST_F(LogMemo, AHiddenLogStaysHiddenWhileItsLinesAreShown) {
  auto* log = new TRichEdit(form.get(), "LogMemo");
  log->SetBounds(0, 0, 500, 300);
  log->SetVisible(false);
  log->AddLine("first", clRed);
  log->AddLine("second");
  // The control gets the lines at the next turn of the loop, and stays hidden.
  EXPECT_TRUE(PumpUntil([&] { return SendMessageA(log->Handle(), EM_GETLINECOUNT, 0, 0) == 2; }));
  EXPECT_FALSE(IsWindowVisible(log->Handle()));
  log->BeginUpdate();
  log->AddLine("third");
  log->EndUpdate();
  EXPECT_FALSE(IsWindowVisible(log->Handle()));
  EXPECT_EQ(log->LineText(2), "third");
}

// A log memo without word wrap that follows its end shows where its lines begin, however long
// the last line (the registry search writes key paths wider than its window).
TEST_F(LogMemo, AFollowingPlainLogShowsTheStartsOfItsLines) {
  auto* log = new TMemo(form.get(), "LogMemo", false);
  log->SetBounds(0, 0, 200, 120);
  auto lineStartX = [&](int line) {
    const LRESULT at = SendMessageA(log->Handle(), EM_LINEINDEX, line, 0);
    return static_cast<short>(LOWORD(SendMessageA(log->Handle(), EM_POSFROMCHAR, at, 0)));
  };
  for (int i = 0; i < 6; ++i) {
    log->AddLine("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{00000000-0000-0000-0000-" + std::to_string(i) +
                 "}\\InprocServer32 = C:\\Windows\\System32\\a-long-library-name.dll");
    Application().ProcessMessages();
    SCOPED_TRACE(i);
    const int x = lineStartX(static_cast<int>(log->Lines().size()) - 1);
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 10);
  }
}

TEST_F(LogMemo, ALogViewKeepsEveryLineWithItsLevel) {
  auto* log = new TLogView(form.get(), "LogMemo");
  log->SetBounds(0, 0, 500, 300);
  CheckLongLog(log, 5000);
}

}  // namespace
}  // namespace ytktest
