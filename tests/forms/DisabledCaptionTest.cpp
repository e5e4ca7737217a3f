// A disabled check box or radio button shows its whole caption, as the enabled one does: the
// pixels on screen are compared, since the fit check's measures cannot see how it is drawn.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FormsTestEnv.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytktest {
namespace {

using namespace ytk::forms;

class DisabledCaption : public FormsTest {};

int Luma(COLORREF c) { return GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11; }

// Which columns of the control's client area hold the caption's ink: pixels darker than the
// background (its top-right pixel) by at least half of the darkest pixel's difference, so the
// faint edges of smoothed letters do not count in either colour.
std::vector<bool> InkColumns(TControl& c) {
  RedrawWindow(c.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Application().ProcessMessages();
  RECT r;
  GetClientRect(c.Handle(), &r);
  HDC dc = GetDC(c.Handle());
  const int back = Luma(GetPixel(dc, r.right - 1, 0));
  std::vector<std::vector<int>> depth(r.right, std::vector<int>(r.bottom));
  int deepest = 0;
  for (int x = 0; x < r.right; ++x)
    for (int y = 0; y < r.bottom; ++y) deepest = std::max(deepest, depth[x][y] = back - Luma(GetPixel(dc, x, y)));
  ReleaseDC(c.Handle(), dc);
  std::vector<bool> ink(r.right);
  for (int x = 0; x < r.right; ++x)
    for (int y = 0; y < r.bottom; ++y)
      if (depth[x][y] > 0 && 5 * depth[x][y] >= deepest) ink[x] = true;
  return ink;
}

TEST_F(DisabledCaption, ShowsAsFarAsTheEnabledCaption) {
  struct Row {
    const char* name;
    std::string caption;
    int height;
    uint8_t charset;
  };
  // Windows-1251 bytes: the main window's captions that lost their ends under Wine.
  const Row kRows[] = {
      {"short Latin", "Mark the trusted files", -11, DEFAULT_CHARSET},
      {"long Latin", "Copy deleted files to the infected store", -11, DEFAULT_CHARSET},
      {"Cyrillic, small font",
       "\xCE\xF2\xEC\xE5\xF7\xE0\xF2\xFC \xE4\xEE\xE2\xE5\xF0\xE5\xED\xED\xFB\xE5 \xF4\xE0\xE9\xEB\xFB", -11,
       RUSSIAN_CHARSET},
      {"Cyrillic, larger font",
       "\xD0\xE0\xF1\xF8\xE8\xF0\xE5\xED\xED\xFB\xE9 \xFD\xE2\xF0\xE8\xF1\xF2\xE8\xF7\xE5\xF1\xEA\xE8\xE9 "
       "\xE0\xED\xE0\xEB\xE8\xE7",
       -13, RUSSIAN_CHARSET},
  };
  TForm form(nullptr, "DisabledForm");
  form.SetClientSize(600, 200);
  auto* box = new TGroupBox(&form, "gbBox", "Files");
  box->SetBounds(8, 8, 580, 180);
  form.Show();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    TFont font;
    font.Height = row.height;
    font.Charset = row.charset;
    for (bool radio : {false, true}) {
      SCOPED_TRACE(radio ? "radio button" : "check box");
      TControl* on = radio ? static_cast<TControl*>(new TRadioButton(box, "rbOn", row.caption))
                           : new TCheckBox(box, "cbOn", row.caption);
      TControl* off = radio ? static_cast<TControl*>(new TRadioButton(box, "rbOff", row.caption))
                            : new TCheckBox(box, "cbOff", row.caption);
      for (TControl* c : {on, off}) c->SetFont(font);
      // Far more room than the caption needs.
      on->SetBounds(16, 20, 540, 22);
      off->SetBounds(16, 60, 540, 22);
      off->SetEnabled(false);
      // The mark's columns are left out: a disabled mark is drawn in other colours. The grey's
      // fainter strokes may leave a column of a letter under the threshold, but no letter may
      // move, and the last one ends where the enabled caption's does.
      const std::vector<bool> enabled = InkColumns(*on), disabled = InkColumns(*off);
      int letters = 0, faint = 0, moved = 0, lastOn = -1, lastOff = -1;
      std::string shape;
      for (size_t x = 16; x < enabled.size(); ++x) {
        letters += enabled[x];
        faint += enabled[x] && !disabled[x];
        moved += disabled[x] && !enabled[x];
        if (enabled[x]) lastOn = static_cast<int>(x);
        if (disabled[x]) lastOff = static_cast<int>(x);
        shape += enabled[x] == disabled[x] ? '.' : enabled[x] ? '+' : '-';
      }
      const std::string where = "columns with ink only when enabled (+) or disabled (-): " + shape;
      EXPECT_GT(letters, 60);
      EXPECT_EQ(moved, 0) << where;
      EXPECT_LE(faint * 8, letters) << where;
      EXPECT_EQ(lastOff, lastOn) << where;
      delete on;
      delete off;
    }
  }
}

}  // namespace
}  // namespace ytktest
