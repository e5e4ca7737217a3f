// Resizable windows: anchored controls keep to their parent's edges; batches of changes are
// drawn once, after the last EndUpdate.
#include <windows.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"

namespace ytktest {
namespace {

// Checks geometry by comparing control bounds, and drawing by comparing pixels read from the
// screen. The anchor test resizes a parent and compares each child with a rectangle worked out by
// hand. The drawing test runs one sequence over several kinds of control: Capture takes a picture
// of the empty control, the fill runs inside nested updates, and later pictures must equal the
// first until the outer update ends. Repaint comes before each picture, so that a difference is
// never just a paint still pending.
class Layout : public FormsTest {};

struct Rect {
  int left, top, width, height;
  bool operator==(const Rect&) const = default;
};
// Lets a failed EXPECT_EQ print both rectangles in readable form, such as {10,40 380x20}.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "{" << r.left << "," << r.top << " " << r.width << "x" << r.height << "}";
}
Rect BoundsOf(const TControl& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

TEST_F(Layout, AnchoredControlsKeepToTheirParentsEdgesAsItResizes) {
  TForm form(nullptr, "AnchorHost");
  form.SetClientSize(500, 400);
  auto* panel = new TPanel(&form, "pnHost");
  // The rows below are worked out from the panel's full 300 by 200, so no bevel may take part of
  // it.
  panel->BevelOuter = TBevel::None;
  panel->SetBounds(0, 0, 300, 200);
  struct Row {
    const char* name;
    int anchors;
    Rect start, grown;  // grown: after the parent became 100 wider and 50 higher
  };
  // Anchored edges keep their distance. Left, top and right: 300 - (10 + 280) leaves 10 on the
  // right, so at 400 the width is 400 - 10 - 10 = 380. With neither left nor right anchored, the
  // centre keeps its proportion: 100 + 25 = 125 of 300 becomes 166 of 400 after rounding down, and
  // 166 - 25 gives 141.
  const Row kRows[] = {
      {"left and top (the default)", akLeft | akTop, {10, 10, 50, 20}, {10, 10, 50, 20}},
      {"left, top and right: wider", akLeft | akTop | akRight, {10, 40, 280, 20}, {10, 40, 380, 20}},
      {"right and bottom: moves along", akRight | akBottom, {220, 170, 75, 25}, {320, 220, 75, 25}},
      {"all four: grows both ways", akLeft | akTop | akRight | akBottom, {10, 70, 200, 90}, {10, 70, 300, 140}},
      {"top only: keeps its centre's share", akTop, {100, 100, 50, 20}, {141, 100, 50, 20}},
  };
  std::vector<TButton*> buttons;
  for (const Row& r : kRows) {
    auto* b = new TButton(panel, r.name, "x");
    b->SetBounds(r.start.left, r.start.top, r.start.width, r.start.height);
    b->SetAnchors(r.anchors);
    buttons.push_back(b);
  }
  panel->SetBounds(0, 0, 400, 250);
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_EQ(BoundsOf(*buttons[i]), kRows[i].grown);
  }
  // Back to the first size through another: no creep.
  panel->SetBounds(0, 0, 337, 211);
  // Stepping from one rounded result to the next would drift: a centre of 166 at width 400 gives
  // 139 at 337 and 123 at 300, so a left of 98 instead of 100. Coming back exactly needs positions
  // worked out from the starting layout.
  panel->SetBounds(0, 0, 300, 200);
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_EQ(BoundsOf(*buttons[i]), kRows[i].start);
  }
  // A form's own size counts the same: its right-bottom button stays in the corner.
  auto* close = new TButton(&form, "btClose", "Close");
  // The gaps are 500 - 490 = 10 on the right and 400 - 390 = 10 below, which at 640 by 480 puts
  // the corner at 555 and 445.
  close->SetBounds(415, 365, 75, 25);
  close->SetAnchors(akRight | akBottom);
  form.SetClientSize(640, 480);
  EXPECT_EQ(BoundsOf(*close), (Rect{555, 445, 75, 25}));
}

// The pixels a window shows.
std::vector<COLORREF> Capture(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  HDC dc = GetDC(hwnd);
  std::vector<COLORREF> px;
  // Samples every third pixel each way, because GetPixel is slow: a 300 by 200 area takes 100 x 67
  // = 6700 calls. A change that falls wholly between the samples goes unseen.
  for (int y = 0; y < r.bottom; y += 3)
    for (int x = 0; x < r.right; x += 3) px.push_back(GetPixel(dc, x, y));
  ReleaseDC(hwnd, dc);
  return px;
}

void Repaint(TControl& c) {
  // Erases and paints the frame, the client area and the children at once instead of waiting for a
  // paint message; the pump afterwards lets posted work finish.
  RedrawWindow(c.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Application().ProcessMessages();
}

TEST_F(Layout, ABatchOfChangesIsDrawnOnceAfterTheLastEndUpdate) {
  TForm form(nullptr, "UpdateHost");
  form.SetClientSize(300, 200);
  form.Show();
  struct Row {
    const char* name;
    std::function<TControl*()> make;
    std::function<void(TControl*)> fill;
    // Asks how many entries arrived, so that a fill which was lost during the update is not
    // mistaken for one that was merely not drawn.
    std::function<int(TControl*)> count;
  };
  const Row kRows[] = {
      {"list view",
       [&] {
         auto* l = new TListView(&form, "lvFill");
         l->AddColumn("File", 200);
         return l;
       },
       [](TControl* c) {
         // The cast relies on make and fill in the same row naming the same control type.
         for (int i = 0; i < 40; ++i) static_cast<TListView*>(c)->Add("file" + std::to_string(i));
       },
       [](TControl* c) { return ListView_GetItemCount(c->Handle()); }},
      {"tree view", [&] { return new TTreeView(&form, "tvFill"); },
       [](TControl* c) {
         for (int i = 0; i < 40; ++i) static_cast<TTreeView*>(c)->AddChild(nullptr, "node" + std::to_string(i));
       },
       [](TControl* c) { return static_cast<int>(TreeView_GetCount(c->Handle())); }},
      {"grid",
       [&] {
         auto* g = new TDrawGrid(&form, "dgFill");
         g->OnDrawCell = [](TDrawGrid& grid, int col, int row, const RECT& r, int) {
           grid.Canvas()->TextRect(r, r.left + 2, r.top + 2, std::to_string(row * 10 + col));
         };
         return g;
       },
       [](TControl* c) { static_cast<TDrawGrid*>(c)->SetRowCount(40); },
       [](TControl* c) { return static_cast<TDrawGrid*>(c)->RowCount(); }},
      {"memo", [&] { return new TMemo(&form, "mmFill"); },
       [](TControl* c) {
         // Forty added lines must count as 40; a line break left after the last one would make
         // EM_GETLINECOUNT say 41.
         for (int i = 0; i < 40; ++i) static_cast<TMemo*>(c)->AddLine("line " + std::to_string(i));
       },
       [](TControl* c) { return static_cast<int>(SendMessageA(c->Handle(), EM_GETLINECOUNT, 0, 0)); }},
      {"rich edit", [&] { return new TRichEdit(&form, "reFill"); },
       [](TControl* c) {
         for (int i = 0; i < 40; ++i) static_cast<TRichEdit*>(c)->AddLine("line " + std::to_string(i), clRed);
       },
       [](TControl* c) { return static_cast<int>(SendMessageA(c->Handle(), EM_GETLINECOUNT, 0, 0)); }},
      {"log view", [&] { return new TLogView(&form, "lgFill"); },
       [](TControl* c) {
         for (int i = 0; i < 40; ++i) static_cast<TLogView*>(c)->AddLine("line " + std::to_string(i), clRed);
       },
       [](TControl* c) { return static_cast<TLogView*>(c)->LineCount(); }},
      {"list box", [&] { return new TListBox(&form, "lbFill"); },
       [](TControl* c) {
         for (int i = 0; i < 40; ++i) static_cast<TListBox*>(c)->AddItem("item " + std::to_string(i));
       },
       [](TControl* c) { return static_cast<TListBox*>(c)->ItemCount(); }},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    TControl* c = r.make();
    c->SetBounds(0, 0, 300, 200);
    Repaint(*c);
    // The reference picture, taken after the control has its final size, since pictures of
    // different sizes could never match.
    const std::vector<COLORREF> empty = Capture(c->Handle());
    // Two calls, so that the first EndUpdate leaves one update open and the second ends the last.
    c->BeginUpdate();
    c->BeginUpdate();
    r.fill(c);
    // Even a forced repaint must show nothing new while an update is open.
    Repaint(*c);
    EXPECT_EQ(Capture(c->Handle()), empty) << "drawn while updating";
    c->EndUpdate();
    EXPECT_TRUE(c->Updating());
    Repaint(*c);
    EXPECT_EQ(Capture(c->Handle()), empty) << "drawn after the inner EndUpdate";
    c->EndUpdate();
    EXPECT_FALSE(c->Updating());
    EXPECT_EQ(r.count(c), 40);
    Repaint(*c);
    EXPECT_NE(Capture(c->Handle()), empty) << "not drawn after the last EndUpdate";
    EXPECT_TRUE(IsWindowVisible(c->Handle()));
    c->EndUpdate();  // one too many does no harm
    EXPECT_FALSE(c->Updating());
    // Each control takes the same 300 by 200 place on the form, so this one has to go before the
    // next row puts its own there.
    delete c;
  }
}

}  // namespace
}  // namespace ytktest
