// The cookie search window and the folders it reads on Windows.
#include <windows.h>

#include <fstream>
#include <sstream>

#include "core/files/qNameFile.h"
#include "core/files/qNameStream.h"
#include "core/runtime/qTranslate.h"
#include "forms/Application.h"
#include "forms/FormHelp.h"
#include "forms/qTranslateForms.h"
#include "investigate/extensions/uCookies.h"

namespace ytk {

namespace {

// Gives the cookie search its files through Win32 and runs it from a window. The window's
// TCookieSearch is bound to the one object PlatformCookieFiles returns. A click on start turns the
// check boxes into options, runs the search in the same call, and then copies its results and log
// into the controls. During the run the Stopped callback pumps messages, so the stop button's
// click can set stop_, which that callback returns. ExecuteCookiesSearch creates the window, shows
// it modally and deletes it, one at a time.
class TWinCookieFiles : public ICookieFiles {
 public:
  std::vector<std::string> Files(const std::string& folder, const std::string& mask) override {
    // Folder and mask are joined as they are, so the folder must already end in a backslash.
    return Find(folder + mask, false);
  }
  std::vector<std::string> Folders(const std::string& folder) override { return Find(folder + "*.*", true); }
  bool ReadText(const std::string& file, std::string& text) override {
    std::ifstream in(NameStreamPath(file), std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    // An empty file sets the fail bit of s, not the bad bit of in, so it counts as read and gives
    // an empty text.
    return !in.bad();
  }

 private:
  static std::vector<std::string> Find(const std::string& pattern, bool folders) {
    std::vector<std::string> r;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(WidePath(pattern).c_str(), &fd);
    // A missing folder and a pattern without a match both end here with an empty list; the caller
    // cannot tell them apart.
    if (h == INVALID_HANDLE_VALUE) return r;
    do {
      const bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // "." and ".." are directories too, so they come back from Folders and the caller has to
      // skip them.
      if (dir == folders) r.push_back(NameFromWide(fd.cFileName));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return r;
  }
};

}  // namespace

ICookieFiles& PlatformCookieFiles() {
  // Built at the first call and kept until the program ends, so the reference held by a
  // TCookieSearch stays valid.
  static TWinCookieFiles files;
  return files;
}

using namespace forms;

TCookiesSearch* CookiesSearchForm = nullptr;

TCookiesSearch::TCookiesSearch() : TForm(nullptr, "CookiesSearch"), Search(PlatformCookieFiles()) {
  SetCaption("$YTK0748");
  HelpKeyword = "t_cookies";
  KeyPreview = true;
  SetClientSize(640, 440);
  Position = TFormPosition::ScreenCenter;
  auto* top = new TPanel(this, "Panel1");
  top->SetAlign(TAlign::Top);
  top->SetBounds(0, 0, 640, 40);
  auto* label = new TLabel(top, "Label1", "$YTK0555:");
  label->SetBounds(8, 12, 100, 20);
  edSearchTest = new TEdit(top, "edSearchTest");
  edSearchTest->SetBounds(110, 9, 300, 22);
  mbStart = new TBitBtn(top, "mbStart", TBitBtnKind::Custom, "$YTK0882");
  mbStart->SetBounds(420, 5, 100, 30);
  mbStop = new TBitBtn(top, "mbStop", TBitBtnKind::Custom, "$YTK1053");
  mbStop->SetBounds(526, 5, 100, 30);
  mbStop->SetEnabled(false);
  PageControl1 = new TPageControl(this, "PageControl1");
  PageControl1->SetAlign(TAlign::Client);
  tsResults = new TTabSheet(PageControl1, "tsResults", "$YTK6207");
  tsLog = new TTabSheet(PageControl1, "tsLog", "$YTK0868");
  tsOptions = new TTabSheet(PageControl1, "tsOptions", "$YTK0697");
  auto* resultsBar = new TPanel(tsResults, "Panel2");
  resultsBar->SetAlign(TAlign::Bottom);
  resultsBar->SetBounds(0, 0, 640, 38);
  BitBtn1 = new TBitBtn(resultsBar, "BitBtn1", TBitBtnKind::Custom, "$YTK0867");
  BitBtn1->SetBounds(4, 4, 140, 30);
  BitBtn1->SetEnabled(false);  // nothing to open before a search found a cookie
  // The results are cookie contents, secrets of the user's sessions: they are not saved.
  sbSave = new TSpeedButton(resultsBar, "sbSave", "$YTK1032");
  sbSave->SetHint("$YTK1032");
  sbSave->SetVisible(false);
  lvFoundCookies = new TListView(tsResults, "lvFoundCookies");
  lvFoundCookies->SetAlign(TAlign::Client);
  lvFoundCookies->SetCheckboxes(true);
  lvFoundCookies->SetRowSelect(true);
  lvFoundCookies->AddColumn("Cookie", 160);
  lvFoundCookies->AddColumn("$YTK0080", 160);
  lvFoundCookies->AddColumn("$YTK0290", 300);
  LogMemo = new TMemo(tsLog, "LogMemo");
  LogMemo->SetAlign(TAlign::Client);
  LogMemo->SetReadOnly(true);
  auto* browsers = new TGroupBox(tsOptions, "GroupBox1", " $YTK0081 ");
  browsers->SetBounds(8, 8, 300, 80);
  cbCheckExplorer = new TCheckBox(browsers, "cbCheckExplorer", "Internet Explorer");
  cbCheckExplorer->SetBounds(10, 22, 280, 20);
  cbCheckFirefox = new TCheckBox(browsers, "cbCheckFirefox", "Mozilla Firefox");
  cbCheckFirefox->SetBounds(10, 48, 280, 20);
  auto* codes = new TGroupBox(tsOptions, "GroupBox2", " $YTK0344 ");
  codes->SetBounds(316, 8, 300, 130);
  cbCodeBase64 = new TCheckBox(codes, "cbCodeBase64", "$YTK0009");
  cbCodeUUE = new TCheckBox(codes, "cbCodeUUE", "$YTK0035");
  cbCodeURL = new TCheckBox(codes, "cbCodeURL", "URL-encoding");
  cbCodeQP = new TCheckBox(codes, "cbCodeQP", "QuotedPrintable");
  int y = 22;
  for (TCheckBox* b : {cbCodeBase64, cbCodeUUE, cbCodeURL, cbCodeQP}) {
    b->SetBounds(10, y, 280, 20);
    y += 26;
  }
  // All boxes start ticked, in step with the defaults of TCookieOptions.
  for (TCheckBox* b : {cbCheckExplorer, cbCheckFirefox, cbCodeBase64, cbCodeUUE, cbCodeURL, cbCodeQP})
    b->SetChecked(true);
  Search.ProcessMessages = [] { Application().ProcessMessages(); };
  // The search asks this before each file and line, so the window keeps answering during a long
  // run. Other clicks are handled in here as well, in the middle of Run.
  Search.Stopped = [this] {
    Application().ProcessMessages();  // the stop button's click arrives here
    return stop_;
  };
  mbStart->OnClick = [this](TControl&) { mbStartClick(); };
  mbStop->OnClick = [this](TControl&) { stop_ = true; };
  BitBtn1->OnClick = [this](TControl&) { ShowSelected(); };
  HelpOnF1(*this);
  // Comes after the controls are made, since their captions are still "$YTK" keys until then.
  TranslateForm(*this);
}

TCookieOptions TCookiesSearch::Options() const {
  TCookieOptions o;
  o.CheckExplorer = cbCheckExplorer->Checked();
  o.CheckFirefox = cbCheckFirefox->Checked();
  o.CodeBase64 = cbCodeBase64->Checked();
  o.CodeUUE = cbCodeUUE->Checked();
  o.CodeURL = cbCodeURL->Checked();
  o.CodeQP = cbCodeQP->Checked();
  return o;
}

void TCookiesSearch::mbStartClick() {
  // Messages are handled while Run works, so a start button left enabled could begin a second Run
  // inside the first and empty its results.
  mbStart->SetEnabled(false);
  mbStop->SetEnabled(true);
  // A stop left over from the last run would end this one before its first file.
  stop_ = false;
  // The destructor puts both buttons back on every way out, also when Run throws.
  struct TEnd {
    TCookiesSearch& w;
    ~TEnd() {
      w.mbStart->SetEnabled(true);
      w.mbStop->SetEnabled(false);
    }
  } end{*this};
  THourglass wait;
  lvFoundCookies->Clear();
  BitBtn1->SetEnabled(false);
  LogMemo->SetText("");
  Search.Run(edSearchTest->Text(), Options());
  for (const TCookieResult& r : Search.Results) {
    TListItem* item = lvFoundCookies->Add(r.Name);
    item->SetSubItem(0, r.Source);
    // ShowSelected reads the content back from sub-item 1, so the two must change together.
    item->SetSubItem(1, r.Content);
  }
  // After a stop, the cookies found until then are listed and can be opened.
  BitBtn1->SetEnabled(!Search.Results.empty());
  std::string log;
  for (const std::string& l : Search.Log) log += l + "\r\n";
  LogMemo->SetText(log);
}

void TCookiesSearch::ShowSelected() {
  TListItem* item = lvFoundCookies->Selected();
  if (!item) return;
  const std::string content = item->SubItem(1);
  // The content in a read-only viewer of its own, one line per text line.
  TForm viewer(this, "TxtLogView");
  // The viewer is made after TranslateForm ran on the main window, so its caption is translated
  // here.
  viewer.SetCaption(TranslateStr("$YTK1011"));
  viewer.SetClientSize(560, 360);
  viewer.Position = TFormPosition::ScreenCenter;
  auto* memo = new TMemo(&viewer, "Memo1");
  memo->SetAlign(TAlign::Client);
  memo->SetReadOnly(true);
  std::string text;
  for (char c : content) {
    // A line feed gets a carriage return unless one is already there: "a\nb" becomes "a\r\nb",
    // while "a\r\nb" stays as it is.
    if (c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
    text += c;
  }
  memo->SetText(text);
  viewer.ShowModal();
}

bool TCookiesSearch::Execute() { return ShowModal() == mrOk; }

bool ExecuteCookiesSearch() {
  // A call made while the window is open returns false and leaves that window alone.
  if (CookiesSearchForm) return false;
  // Set up before the window is created, so the pointer is null again after a normal close and
  // after an exception alike. The result of Execute is taken before the window is deleted.
  struct TClear {
    ~TClear() {
      delete CookiesSearchForm;
      CookiesSearchForm = nullptr;
    }
  } clear;
  CookiesSearchForm = new TCookiesSearch();
  return CookiesSearchForm->Execute();
}

}  // namespace ytk
