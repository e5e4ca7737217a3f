// The script editor's memo, typed into through the loop as a user types, over the script
// language's own highlighter.
#include <windows.h>

#include <cstring>

#include "FormsTestEnv.h"
#include "GalleryForm.h"
#include "forms/qTranslateForms.h"
#include "pascal/Highlight.h"

namespace ytktest {
namespace {

using ytk::pas::HlClass;

// Edits a syntax memo through posted characters and key presses, then compares its text, caret,
// styles, error mark and painted pixels. The fixture shows a form holding one focused memo; the
// key helper names no window, so the memo must have the focus before keys are pressed. Two
// numberings meet here: caret rows and columns count from 1, while style positions and error lines
// count from 0. Caret 2:1 is therefore style position (1, 0).
class SyntaxMemo : public FormsTest {
 protected:
  // The highlighter's extra words are given in upper case, yet the tests expect AddToLog to match
  // them. Focus is set once the form is shown, and the pending messages are then handled so that a
  // test starts with the window settled.
  void SetUp() override {
    FormsTest::SetUp();
    form = std::make_unique<TForm>(nullptr, "EditorHost");
    form->SetClientSize(420, 300);
    memo = new TSyntaxMemo(form.get(), "mmSyntax");
    memo->SetBounds(0, 0, 420, 260);
    memo->SetHighlighter(PascalHighlighter({"ADDTOLOG", "FILEEXISTS"}));
    UseScriptStyles(*memo);
    form->Show();
    memo->SetFocus();
    Application().ProcessMessages();
  }
  // The memo was created with the form as its owner and is not deleted separately. The form goes
  // before the base fixture is torn down.
  void TearDown() override {
    form.reset();
    FormsTest::TearDown();
  }
  // Characters as the keyboard's messages bring them, through the loop.
  void Type(const std::string& text) {
    // The cast keeps characters above 127 from being sign-extended: where char is signed, 0xE0
    // would otherwise arrive as a huge WPARAM. The messages are handled before Type returns, so
    // callers can check the text at once.
    for (char c : text) PostMessageA(memo->Handle(), WM_CHAR, static_cast<unsigned char>(c), 1);
    Application().ProcessMessages();
  }
  // Written like the start of the footer, so one expected string such as "2:10" checks both.
  std::string RowCol() const { return std::to_string(memo->CaretRow()) + ":" + std::to_string(memo->CaretCol()); }
  int Style(HlClass c) const { return static_cast<int>(c); }
  std::unique_ptr<TForm> form;
  TSyntaxMemo* memo;
};

// The rows form one session: a row starts from the text and caret the previous one left, so they
// cannot be reordered or run alone. "  x := 1;" has 9 characters, which puts the caret at column
// 10 after it.
TEST_F(SyntaxMemo, TypingAndKeysEditTheTextAndTheFooterFollowsTheCaret) {
  struct Row {
    const char* name;
    std::function<void()> act;
    const char* text;
    const char* rowCol;
  };
  const Row kRows[] = {
      {"typing", [&] { Type("begin"); }, "begin", "1:6"},
      {"Enter keeps no indent at the margin", [&] { PressKey(VK_RETURN); }, "begin\r\n", "2:1"},
      {"Tab indents by two", [&] { PressKey(VK_TAB); }, "begin\r\n  ", "2:3"},
      {"typing after it", [&] { Type("x := 1;"); }, "begin\r\n  x := 1;", "2:10"},
      {"Enter keeps the indent", [&] { PressKey(VK_RETURN); }, "begin\r\n  x := 1;\r\n  ", "3:3"},
      {"Backspace", [&] { PressKey(VK_BACK); }, "begin\r\n  x := 1;\r\n ", "3:2"},
      {"Backspace over the line end",
       [&] {
         // The first Backspace removes the last space of the indent, the second joins the empty
         // line to the one above.
         PressKey(VK_BACK);
         PressKey(VK_BACK);
       },
       "begin\r\n  x := 1;", "2:10"},
      {"Home goes to the first letter", [&] { PressKey(VK_HOME); }, "begin\r\n  x := 1;", "2:3"},
      {"Home again to the margin", [&] { PressKey(VK_HOME); }, "begin\r\n  x := 1;", "2:1"},
      {"Up keeps the column", [&] {
         // End puts the caret at column 10, but "begin" has just five letters, so Up stops at
         // column 6, after its end.
         PressKey(VK_END);
         PressKey(VK_UP);
       }, "begin\r\n  x := 1;", "1:6"},
      {"Shift+Down selects, typing replaces",
       [&] {
         // From 1:1, Shift+Down selects "begin" with its line end. The brace replaces both, so the
         // second line moves up behind it.
         PressKey(VK_HOME);
         PressKey(VK_DOWN, ssShift);
         Type("{");
       },
       "{  x := 1;", "1:2"},
      {"Ctrl+End", [&] { PressKey(VK_END, ssCtrl); }, "{  x := 1;", "1:11"},
      {"Delete at the end does nothing", [&] { PressKey(VK_DELETE); }, "{  x := 1;", "1:11"},
      {"Ctrl+Left by words", [&] { PressKey(VK_LEFT, ssCtrl); }, "{  x := 1;", "1:9"},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    r.act();
    EXPECT_EQ(memo->Text(), r.text);
    EXPECT_EQ(RowCol(), r.rowCol);
    // The footer may carry more after the position, so the comparison stops at the first space.
    EXPECT_EQ(memo->FooterText().substr(0, memo->FooterText().find(' ')), r.rowCol);
  }
  EXPECT_TRUE(memo->Modified());
}

TEST_F(SyntaxMemo, AnOpenedCommentColoursTheLinesBelowUntilItCloses) {
  memo->SetText("x := 1;\r\nbegin\r\nAddToLog('a');");
  EXPECT_EQ(memo->StyleAt(1, 0), Style(HlClass::Keyword));
  EXPECT_EQ(memo->StyleAt(2, 0), Style(HlClass::ExtraKeyword));
  // "AddToLog(" takes columns 0 to 8, so column 9 is the opening quote.
  EXPECT_EQ(memo->StyleAt(2, 9), Style(HlClass::String));
  memo->SetCaret(1, 1);
  Type("{");
  for (int line : {0, 1, 2}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(memo->StyleAt(line, 1), Style(HlClass::Comment));
  }
  // Closed at the end of the second line: the third is code again.
  memo->SetCaret(2, 6);
  Type("}");
  EXPECT_EQ(memo->StyleAt(1, 0), Style(HlClass::Comment));
  EXPECT_EQ(memo->StyleAt(2, 0), Style(HlClass::ExtraKeyword));
  // Removing the closing brace must reopen the comment for the line below as well.
  PressKey(VK_BACK);
  EXPECT_EQ(memo->StyleAt(2, 0), Style(HlClass::Comment));
  // Three undo steps: the Backspace, the closing brace and the opening brace. The two typed braces
  // are not merged, as the caret was moved between them.
  for (int i = 0; i < 3; ++i) PressKey('Z', ssCtrl);
  EXPECT_EQ(memo->Text(), "x := 1;\r\nbegin\r\nAddToLog('a');");
  EXPECT_EQ(memo->StyleAt(1, 0), Style(HlClass::Keyword));
}

// The colour the memo shows at a point of its window.
COLORREF PixelAt(HWND hwnd, int x, int y) {
  // Paints any pending change first; otherwise the pixel could still show the state before the
  // last edit.
  UpdateWindow(hwnd);
  HDC dc = GetDC(hwnd);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return c;
}

TEST_F(SyntaxMemo, TheErrorLineIsMarkedAndMovesWithTheLinesAboveIt) {
  memo->SetText(kGalleryScript);
  memo->SetErrorLine(4);
  EXPECT_EQ(memo->ErrorLine(), 4);
  EXPECT_EQ(memo->CaretRow(), 5);  // the editor shows the line
  TEXTMETRICA tm = FontMetrics(memo->Handle(), memo->Font());
  const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
  auto back = [&](int line) {
    return PixelAt(memo->Handle(), memo->ClientWidth() - 3, line * lineHeight + lineHeight / 2);
  };
  EXPECT_EQ(back(4), RGB(255, 200, 200));
  EXPECT_EQ(back(3), GetSysColor(COLOR_WINDOW));

  memo->SetCaret(1, 1);
  // A new line above the mark pushes it from 4 to 5, and undoing that moves it back.
  PressKey(VK_RETURN);
  EXPECT_EQ(memo->ErrorLine(), 5);
  EXPECT_EQ(back(5), RGB(255, 200, 200));
  PressKey('Z', ssCtrl);
  EXPECT_EQ(memo->ErrorLine(), 4);
  // A change on the marked line keeps the mark; a new text clears it.
  memo->SetCaret(5, 3);
  Type("x");
  EXPECT_EQ(memo->ErrorLine(), 4);
  memo->ClearErrorLine();
  EXPECT_EQ(back(4), GetSysColor(COLOR_WINDOW));
  // Marked again because the mark was just cleared; without this the check after SetText would
  // prove nothing.
  memo->SetErrorLine(4);
  memo->SetText("begin end.");
  EXPECT_EQ(memo->ErrorLine(), -1);
  memo->SetErrorLine(7);  // past the end: nothing to mark
  EXPECT_EQ(memo->ErrorLine(), -1);
}

// The row:col footer lies below the horizontal scroll bar, which stays against the text.
TEST_F(SyntaxMemo, ThePositionRowLiesBelowTheHorizontalScrollBar) {
  // 200 characters are wider than the 420-pixel memo, so there is a horizontal bar to measure.
  memo->SetText(std::string(200, 'x') + "\r\nsecond");
  memo->SetCaret(2, 3);
  Application().ProcessMessages();
  SCROLLBARINFO bar{};
  bar.cbSize = sizeof bar;
  ASSERT_TRUE(GetScrollBarInfo(memo->Handle(), OBJID_HSCROLL, &bar));
  POINT clientBottom{0, memo->ClientHeight()};
  // The scroll bar's rectangle is in screen coordinates, so the bottom of the client area is
  // converted before the two are compared.
  ClientToScreen(memo->Handle(), &clientBottom);
  const RECT footer = memo->FooterRect();
  EXPECT_EQ(bar.rcScrollBar.top, clientBottom.y) << "the bar right under the text";
  EXPECT_GE(footer.top, bar.rcScrollBar.bottom) << "the footer under the bar";
  EXPECT_GT(footer.bottom, footer.top);
  RECT window{};
  GetWindowRect(memo->Handle(), &window);
  EXPECT_LE(footer.bottom, window.bottom);
  // Drawn there: the face colour, and the position's text darker than it.
  HDC dc = GetWindowDC(memo->Handle());
  // A window DC starts at the window's top left corner, frame included, while the footer is in
  // screen coordinates; hence the subtraction of window.top here and window.left below.
  const int y = (footer.top + footer.bottom) / 2 - window.top;
  EXPECT_EQ(GetPixel(dc, footer.right - 3 - window.left, y), GetSysColor(COLOR_BTNFACE));
  bool text = false;
  // Where the strokes of the digits fall depends on the font, so a band of 54 by 7 pixels is
  // searched for one pixel of the exact text colour.
  for (int x = footer.left + 6; x < footer.left + 60 && !text; ++x)
    for (int dy = -3; dy <= 3 && !text; ++dy) text = GetPixel(dc, x - window.left, y + dy) == GetSysColor(COLOR_BTNTEXT);
  ReleaseDC(memo->Handle(), dc);
  EXPECT_TRUE(text) << "the row:col text is drawn in the footer";
  EXPECT_EQ(memo->FooterText(), "2:3");
}

// The contrast the editor's colours are checked by, against the guidelines' own figures.
TEST(SyntaxColours, ContrastRatioByRelativeLuminance) {
  // Ranges, because most ratios are not whole. Black on white is (1 + 0.05) / (0 + 0.05) = 21; a
  // colour against itself divides equal numbers and gives exactly 1.
  struct Row {
    const char* name;
    COLORREF a, b;
    double low, high;
  } rows[] = {
      {"black on white", RGB(0, 0, 0), RGB(255, 255, 255), 20.99, 21.01},
      {"the same colour", RGB(90, 90, 90), RGB(90, 90, 90), 1.0, 1.0},
      {"order does not matter", RGB(255, 255, 255), RGB(0, 0, 0), 20.99, 21.01},
      {"gray on white", RGB(128, 128, 128), RGB(255, 255, 255), 3.94, 3.96},
      {"gray on the error line", RGB(128, 128, 128), kSyntaxErrorLineBack, 2.65, 2.75},
      {"pure red on white", RGB(255, 0, 0), RGB(255, 255, 255), 3.99, 4.01},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double c = ContrastRatio(r.a, r.b);
    EXPECT_GE(c, r.low);
    EXPECT_LE(c, r.high);
  }
}

TEST_F(SyntaxMemo, UndoTakesBackTypingTogetherAndTheClipboardCarriesLines) {
  memo->SetText("one\r\ntwo");
  memo->SetCaret(2, 4);
  // Three characters typed in a row make one undo step, so a single Ctrl+Z removes "xyz" and a
  // single Ctrl+Y restores it.
  Type("xyz");
  EXPECT_EQ(memo->Text(), "one\r\ntwoxyz");
  PressKey('Z', ssCtrl);
  EXPECT_EQ(memo->Text(), "one\r\ntwo");
  PressKey('Y', ssCtrl);
  EXPECT_EQ(memo->Text(), "one\r\ntwoxyz");

  PressKey('A', ssCtrl);
  PressKey(VK_INSERT, ssCtrl);
  EXPECT_EQ(ClipboardText(), "one\r\ntwoxyz");
  PressKey('X', ssCtrl);
  EXPECT_EQ(memo->Text(), "");
  PressKey('V', ssCtrl);
  // The second paste starts where the first ended, so "twoxyz" and "one" share a line and the
  // result has three lines, not four. Each paste is its own undo step: the Ctrl+Z below takes back
  // just this one.
  PressKey(VK_INSERT, ssShift);
  EXPECT_EQ(memo->Text(), "one\r\ntwoxyzone\r\ntwoxyz");
  EXPECT_EQ(memo->LineCount(), 3);
  PressKey('Z', ssCtrl);
  EXPECT_EQ(memo->Text(), "one\r\ntwoxyz");
  EXPECT_TRUE(memo->CanUndo());
}

// Another program copies a path whose letter the page lacks: the system offers its best-fit
// twin as the 8-bit text, and the editor pastes the Unicode text, the letter as its name form.
TEST_F(SyntaxMemo, PasteTakesTheUnicodeTextNotItsBestFitTwin) {
  const std::wstring wide = L"DeleteFile('C:\\Users\\bob\\setup\u0101.exe'); if a < b then";
  const std::string twin = "DeleteFile('C:\\Users\\bob\\setupa.exe'); if a < b then";
  ASSERT_TRUE(OpenClipboard(memo->Handle()));
  // Emptying makes the memo's window the clipboard owner, which Windows requires before data is
  // set.
  EmptyClipboard();
  auto put = [](UINT format, const void* data, size_t size) {
    // SetClipboardData needs movable memory. Once it succeeds the system owns the block, so it is
    // not freed here.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(g), data, size);
    GlobalUnlock(g);
    return SetClipboardData(format, g) != nullptr;
  };
  // The size is in bytes and includes the terminating zero, which readers of the text formats rely
  // on to find the end.
  EXPECT_TRUE(put(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)));
  EXPECT_TRUE(put(CF_TEXT, twin.c_str(), twin.size() + 1));
  // Closed before the paste, since the memo has to open the clipboard itself.
  CloseClipboard();
  memo->SetText("");
  PressKey('V', ssCtrl);
  // The letter U+0101 becomes <U+0101>, while the plain "<" in "a < b" passes unchanged.
  EXPECT_EQ(memo->Text(), "DeleteFile('C:\\Users\\bob\\setup<U+0101>.exe'); if a < b then");
}

TEST_F(SyntaxMemo, TabsShowToTheNextEighthColumnAndLinesKeepTheirEnds) {
  memo->SetText("\tx\r\nlast");
  memo->SetCaret(1, 1);
  PressKey(VK_RIGHT);
  // The caret column counts shown columns, not characters: one step over the tab goes from 1 to 9,
  // the next over "x" to 10.
  EXPECT_EQ(memo->CaretCol(), 9);
  PressKey(VK_RIGHT);
  EXPECT_EQ(memo->CaretCol(), 10);
  // LF and CR alone read as line ends too; the text comes back with CR LF.
  memo->SetText("a\nb\rc");
  EXPECT_EQ(memo->LineCount(), 3);
  EXPECT_EQ(memo->Text(), "a\r\nb\r\nc");
  // Loading a text is not an edit: it leaves nothing to undo.
  EXPECT_FALSE(memo->Modified());
  EXPECT_FALSE(memo->CanUndo());
}

TEST_F(SyntaxMemo, EnterStaysTheEditorsAndEscapeTheFormsCancel) {
  auto* ok = new TButton(form.get(), "btOK", "OK");
  ok->SetBounds(200, 268, 75, 25);
  ok->Default = true;
  auto* cancel = new TButton(form.get(), "btCancel", "Cancel");
  cancel->SetBounds(280, 268, 75, 25);
  cancel->Cancel = true;
  int oks = 0, cancels = 0;
  ok->OnClick = [&](TControl&) { ++oks; };
  cancel->OnClick = [&](TControl&) { ++cancels; };
  memo->SetText("begin");
  memo->SetFocus();
  memo->SetCaret(1, 6);
  // With a default button on the form, Enter would normally press OK. The memo keeps the key and
  // splits the line instead.
  PressKey(VK_RETURN);
  EXPECT_EQ(memo->LineCount(), 2);
  EXPECT_EQ(oks, 0);
  PressKey(VK_ESCAPE);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(memo->Text(), "begin\r\n");
  // The dialog's own keys come first (the script editor maps Ctrl+Delete to Cut).
  int cuts = 0;
  memo->OnKeyDown = [&](TControl&, uint16_t& key, int shift) {
    if (key == VK_DELETE && (shift & ssCtrl)) {
      ++cuts;
      // Setting the key to 0 marks it as handled, so the memo does not act on it as well.
      key = 0;
    }
  };
  PressKey(VK_DELETE, ssCtrl);
  EXPECT_EQ(cuts, 1);
  EXPECT_EQ(memo->Text(), "begin\r\n");
}

TEST_F(SyntaxMemo, TranslationKeepsTheMonospacedFaceAndTakesTheCharacterSet) {
  ScopedAppTexts keep;
  ytk::FontName = "Tahoma";
  ytk::Charset = RUSSIAN_CHARSET;
  ScopedDictionary texts(GalleryTexts());
  TranslateForm(*form);
  // The face stays although the program's font is now Tahoma, because the editor needs equal
  // character widths. The character set does follow, so that the text is shown in the chosen
  // language's letters.
  EXPECT_EQ(memo->Font().Name, "Courier New");
  EXPECT_EQ(memo->Font().Charset, RUSSIAN_CHARSET);
}

}  // namespace
}  // namespace ytktest
