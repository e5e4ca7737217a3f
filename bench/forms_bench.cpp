// The window layer over long lists and logs under Wine (or Windows): a list view and an
// owner-data list filled, sorted and checked at growing sizes, and log lines appended to a memo
// log view, a memo and a rich edit. Prints the times; run by hand with tools/wine-run (needs a display).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text/qText.h"
#include "forms/Application.h"
#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/LogView.h"
#include "forms/StdCtrls.h"

namespace {

using namespace ytk::forms;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// What the searches, snapshots and quarantine lists show: a path, a size and a kind.
struct Row {
  std::string file, size, kind;
  bool checked = false;
};

std::vector<Row> MakeRows(int n) {
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(n));
  uint32_t x = 12345;
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    rows.push_back({"C:\\Program Files\\Vendor\\bin\\module" + std::to_string(x % 1000003) + ".dll",
                    std::to_string((x >> 8) % 5000000), (x & 1) ? "PE32+" : "script"});
  }
  return rows;
}

// Lets the window paint what it shows now, so the drawing is part of the time.
void Paint(TControl& c) {
  UpdateWindow(c.Handle());
  Application().ProcessMessages();
}

void ListViewRound(TForm& form, int n) {
  std::vector<Row> rows = MakeRows(n);
  auto* list = new TListView(&form, "lvBench");
  list->SetBounds(0, 0, 600, 400);
  list->SetCheckboxes(true);
  list->AddColumn("File", 300);
  list->AddColumn("Size", 100);
  list->AddColumn("Kind", 100);
  Paint(*list);

  auto t = Clock::now();
  list->BeginUpdate();
  list->SetCapacity(n);
  for (const Row& r : rows) {
    TListItem* item = list->Add(r.file);
    item->SetSubItem(0, r.size);
    item->SetSubItem(1, r.kind);
  }
  list->EndUpdate();
  Paint(*list);
  double fill = Ms(t);

  t = Clock::now();
  list->OnCompare = [](TListItem& a, TListItem& b, int& r) {
    r = ytk::CompareText(a.SubItem(1), b.SubItem(1));
    if (!r) r = ytk::CompareText(a.Caption(), b.Caption());
  };
  list->Sort();
  Paint(*list);
  double sort = Ms(t);

  t = Clock::now();
  list->BeginUpdate();
  for (int i = 0; i < list->Count(); ++i) list->Item(i)->SetChecked(true);
  list->EndUpdate();
  Paint(*list);
  double check = Ms(t);

  t = Clock::now();
  delete list;
  double drop = Ms(t);
  std::printf(
      "list view   %7d rows: fill %8.0f ms  sort %8.0f ms  check all %8.0f ms  free %6.0f ms  (fill+sort %.2f s)\n", n,
      fill, sort, check, drop, (fill + sort) / 1000);
}

void OwnerDataRound(TForm& form, int n) {
  auto t = Clock::now();
  std::vector<Row> rows = MakeRows(n);
  auto* list = new TOwnerDataListView(&form, "lvBench");
  list->SetBounds(0, 0, 600, 400);
  list->SetCheckboxes(true);
  list->AddColumn("File", 300);
  list->AddColumn("Size", 100);
  list->AddColumn("Kind", 100);
  list->OnData = [&](int row, int column) -> std::string {
    const Row& r = rows[static_cast<size_t>(row)];
    return column == 0 ? r.file : column == 1 ? r.size : r.kind;
  };
  list->OnGetChecked = [&](int row) { return rows[static_cast<size_t>(row)].checked; };
  list->SetItemCount(n);
  Paint(*list);
  double fill = Ms(t);

  t = Clock::now();
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    int r = ytk::CompareText(a.kind, b.kind);
    return r ? r < 0 : ytk::CompareText(a.file, b.file) < 0;
  });
  list->RedrawAll();
  Paint(*list);
  double sort = Ms(t);

  t = Clock::now();
  for (Row& r : rows) r.checked = true;
  list->RedrawAll();
  Paint(*list);
  double check = Ms(t);
  delete list;
  std::printf("owner data  %7d rows: fill %8.0f ms  sort %8.0f ms  check all %8.0f ms  (fill+sort %.2f s)\n", n, fill,
              sort, check, (fill + sort) / 1000);
}

std::string LogLine(int i) { return "C:\\Windows\\System32\\drivers\\file" + std::to_string(i) + ".sys : ok"; }

// Lines added one at a time as a scan adds them, the loop pumping every 5 lines, then all of
// them again inside one BeginUpdate/EndUpdate. Add(i) adds line i; Count answers the lines kept.
template <class C, class Add, class Count>
void LogRound(TForm& form, const char* what, int lines, Add add, Count count) {
  auto* c = new C(&form, "LogMemo");
  c->SetBounds(0, 0, 600, 400);
  Paint(*c);
  auto t = Clock::now();
  for (int i = 0; i < lines; ++i) {
    add(*c, i);
    if (i % 5 == 4) Application().ProcessMessages();
  }
  int kept = count(*c);
  Paint(*c);
  double one = Ms(t);
  c->Clear();
  t = Clock::now();
  c->BeginUpdate();
  for (int i = 0; i < lines; ++i) add(*c, i);
  c->EndUpdate();
  Paint(*c);
  double batch = Ms(t);
  std::printf("%-11s %6d lines: one by one %7.0f ms (%.3f ms a line, %d kept)  in one update %6.0f ms\n", what, lines,
              one, one / lines, kept, batch);
  delete c;
}

void LogRounds(TForm& form, int lines) {
  LogRound<TLogView>(
      form, "log view", lines, [](TLogView& v, int i) { v.AddLine(LogLine(i), i % 7 ? clDefault : clRed, i % 3); },
      [](TLogView& v) { return v.LineCount(); });
  LogRound<TMemo>(
      form, "memo", lines, [](TMemo& m, int i) { m.AddLine(LogLine(i)); },
      [](TMemo& m) { return static_cast<int>(m.Lines().size()); });
  LogRound<TRichEdit>(
      form, "rich edit", lines, [](TRichEdit& r, int i) { r.AddLine(LogLine(i), i % 7 ? clDefault : clRed, i % 3); },
      [](TRichEdit& r) {
        (void)r.Text();  // shows the lines still kept back
        return static_cast<int>(SendMessageA(r.Handle(), EM_GETLINECOUNT, 0, 0));
      });
}

}  // namespace

int main(int argc, char** argv) {
  // bench [max rows] [log lines]
  int maxRows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
  int logLines = argc > 2 ? std::max(100, std::atoi(argv[2])) : 5000;
  TForm form(nullptr, "BenchForm");
  form.SetClientSize(600, 400);
  form.Show();
  Application().ProcessMessages();
  std::vector<int> sizes;
  for (int n = maxRows / 8; n <= maxRows; n *= 2) sizes.push_back(n);
  for (int n : sizes) OwnerDataRound(form, n);
  for (int n : sizes) ListViewRound(form, n);
  LogRounds(form, logLines);
  return 0;
}
