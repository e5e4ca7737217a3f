// The gallery form: laid out on a plain grid of columns so no two controls overlap.
#include "GalleryForm.h"

#include "core/runtime/qThreadContext.h"
#include "pascal/Highlight.h"

namespace ytktest {

// Supplies the form used by the control tests and screenshots, along with its texts and fixture.
// Captions are set as "$YTK" codes, and a ScopedDictionary installs a TestDictionary that turns
// them into English when the form is translated. The script memo gets its colours through an
// adapter around the Pascal highlighter. Here a code is exactly eight characters, replaced
// wherever it stands, so "$YTK9027|*.txt" becomes "Text files|*.txt".
std::string TestDictionary::TranslateText(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // The length test keeps a code cut off at the end of the text from being looked up; it is
    // copied as it is.
    if (text.compare(i, 4, "$YTK") == 0 && i + 8 <= text.size()) {
      auto it = Texts.find(text.substr(i, 8));
      if (it != Texts.end()) {
        out += it->second;
        i += 8;
        continue;
      }
    }
    // An unknown code is copied one character at a time. The scan resumes right after its "$", so
    // a known code further on is still found.
    out += text[i++];
  }
  return out;
}

const std::map<std::string, std::string>& GalleryTexts() {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference.
  static const std::map<std::string, std::string> texts = {
      {"$YTK9000", "Control gallery"}, {"$YTK9001", "Start"},        {"$YTK9002", "Stop"},
      {"$YTK9003", "Check processes"}, {"$YTK9004", "Log only"},     {"$YTK9005", "Ask"},
      {"$YTK9006", "Mode"},            {"$YTK9007", "Quick"},        {"$YTK9008", "Full"},
      {"$YTK9009", "Custom"},          {"$YTK9010", "Quarantine"},   {"$YTK9011", "Delete"},
      {"$YTK9012", "Skip"},            {"$YTK9013", "Report"},       {"$YTK9014", "Options"},
      {"$YTK9015", "In a group"},      {"$YTK9016", "Main"},         {"$YTK9017", "Log"},
      {"$YTK9018", "File"},            {"$YTK9019", "Size"},         {"$YTK9020", "Kind"},
      {"$YTK9021", "Panel"},           {"$YTK9022", "File"},         {"$YTK9023", "Refresh"},
      {"$YTK9024", "Exit"},            {"$YTK9025", "Ends the program"}, {"$YTK9026", "Open a file"},
      {"$YTK9027", "Text files"},      {"$YTK9028", "Save the report"}, {"$YTK9029", "Pause"},
      {"$YTK9030", "Starts the scan"}, {"$YTK9031", "Notes"},        {"$YTK9032", "Name"},
      {"$YTK9033", "Version"},         {"$YTK9034", "Gallery title"}, {"$YTK9035", "Left"},
      {"$YTK9036", "Right"},           {"$YTK9037", "Logs only"},    {"$YTK9038", "Program files"},
      {"$YTK9039", "Setup"},           {"$YTK9040", "Refresh list"}, {"$YTK9041", "Clean the temporary folders"},
      {"$YTK9042", "Repair the hosts file"}, {"$YTK9043", "Reset the proxy settings"}, {"$YTK9044", "Default"},
      {"$YTK9045", "Restart the computer now"}, {"$YTK9046", "Found file"},
  };
  return texts;
}

// The returned function owns the word set, so the caller's set need not outlive the memo.
TSyntaxHighlighter PascalHighlighter(std::unordered_set<std::string> extraWords) {
  return [words = std::move(extraWords)](std::string_view line, int state, std::vector<TSyntaxToken>& tokens) {
    using namespace ytk::pas;
    // The state links the lines: the end state returned for one line comes back as the start state
    // of the next, which lets a construct span several lines. It crosses the memo's interface as a
    // plain int.
    HlLine hl = HighlightLine(line, static_cast<HlState>(state), &words);
    // The token class becomes the style number, so it must match the numbers UseScriptStyles fills
    // in.
    for (const HlToken& t : hl.tokens) tokens.push_back({t.start, t.length, static_cast<int>(t.cls)});
    return static_cast<int>(hl.endState);
  };
}

// Style numbers are the HlClass values that PascalHighlighter emits. Classes not listed here keep
// whatever style the memo gives them.
void UseScriptStyles(TSyntaxMemo& memo) {
  using ytk::pas::HlClass;
  memo.SetStyle(static_cast<int>(HlClass::Comment), {clNavy, false, true});
  memo.SetStyle(static_cast<int>(HlClass::Keyword), {clDefault, true, false});
  memo.SetStyle(static_cast<int>(HlClass::ExtraKeyword), {clGray, true, false});
  memo.SetStyle(static_cast<int>(HlClass::String), {clNavy, false, false});
}

// Short, yet it has a comment, keywords, strings and all three extra words handed to the
// highlighter in the constructor.
const char kGalleryScript[] =
    "{ Looks for a leftover of the installer }\r\n"
    "var S: string;\r\n"
    "begin\r\n"
    "  S := 'C:\\Windows\\temp\\setup.exe';\r\n"
    "  if FileExists(S) then DeleteFile(S) else\r\n"
    "  AddToLog('not found: ' + S, 2);\r\n"
    "end.";

// Remembers the previous translator before replacing it, so scopes can nest as long as they end in
// reverse order. The context keeps a pointer to the dict member, so this object has to stay in
// place until its destructor runs.
ScopedDictionary::ScopedDictionary(const std::map<std::string, std::string>& texts) : old_(ytk::ThreadCtx().Translate) {
  dict.Texts = texts;
  ytk::ThreadCtx().Translate = &dict;
}

ScopedDictionary::~ScopedDictionary() { ytk::ThreadCtx().Translate = old_; }

// The base comes first: no-person mode and the hook must be in place before the form can show
// anything.
void GalleryFixture::SetUp() {
  FormsTest::SetUp();
  form = std::make_unique<TGalleryForm>();
  form->Show();
  Application().ProcessMessages();
}

// The form goes before the base checks, so a box raised while it is being destroyed still counts
// as unanswered.
void GalleryFixture::TearDown() {
  form.reset();
  FormsTest::TearDown();
}

// Builds all controls in code, each with its owner as the first argument: the form itself, or a
// container such as a group box, tab sheet or panel. Containers must therefore exist before their
// contents, and image lists and menus before the controls that refer to them.
TGalleryForm::TGalleryForm() : TForm(nullptr, "GalleryForm") {
  SetCaption("$YTK9000");
  SetHint("$YTK9034");
  Position = TFormPosition::ScreenCenter;
  // The four columns fill this width: 8 to 204, 214 to 550, 558 to 732 and 740 to 992, which
  // leaves 8 at the right. The lowest controls end at 612, so 28 remain for the status bar.
  SetClientSize(1000, 640);
  MinWidth = 400;
  MinHeight = 300;

  ilButtons = new TImageList(this, "ilButtons");
  ilStateImageList = new TImageList(this, "ilStateImageList");
  // Both lists get the same five icons in the same order; the glyph indexes used below (1, 2 and
  // 4) must stay under that count.
  const LPCSTR kIcons[] = {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
  for (LPCSTR id : kIcons) {
    // Icons loaded without a module handle are shared system icons, so they are not destroyed
    // here.
    ilButtons->AddIcon(LoadIconA(nullptr, id));
    ilStateImageList->AddIcon(LoadIconA(nullptr, id));
  }

  mmMain = new TMainMenu(this, "mmMain");
  mmFile = new TMenuItem(mmMain, "mmFile", "$YTK9022");
  mmRefresh = new TMenuItem(mmFile, "mmRefresh", "$YTK9023");
  mmRefresh->SetShortCut(ShortCut(VK_F5, 0));
  // A lone dash is the usual caption for a separator line. It gets no member because nothing
  // refers to it later.
  new TMenuItem(mmFile, "N1", "-");
  mmExit = new TMenuItem(mmFile, "mmExit", "$YTK9024");
  mmExit->Hint = "$YTK9025";
  mmExit->SetShortCut(ShortCut('X', ssAlt));
  SetMenu(mmMain);
  pmTree = new TPopupMenu(this, "pmTree");
  N21 = new TMenuItem(pmTree, "N21", "$YTK9040");
  N21->Tag = 1;
  tmRefresh = new TTimer(this, "tmRefresh", 1000);
  odOpen = new TOpenDialog(this, "odOpen");
  odOpen->Title = "$YTK9026";
  // The part before the bar is shown and can be translated; the mask after it has no code and
  // passes through the dictionary unchanged.
  odOpen->Filter = "$YTK9027|*.txt";
  sdSave = new TSaveDialog(this, "sdSave");
  sdSave->Title = "$YTK9028";
  sdSave->Filter = "$YTK9013|*.htm";
  sdSave->DefaultExt = "htm";

  // Left column.
  const int x0 = 8, w0 = 196;
  lbTitle = new TLabel(this, "lbTitle", "$YTK9034");
  // Works on a copy and hands it back through SetFont, so the control learns of the change.
  TFont bold = lbTitle->Font();
  bold.Bold = true;
  lbTitle->SetFont(bold);
  lbTitle->SetBounds(x0, 8, w0, 16);
  mbStart = new TButton(this, "mbStart", "$YTK9001");
  mbStart->SetBounds(x0, 30, 94, 25);
  mbStart->SetHint("$YTK9030");
  mbStop = new TButton(this, "mbStop", "$YTK9002");
  // Two buttons of 94 with a gap of 8 fill the column: 94 + 8 = 102 is the offset, and 102 + 94 =
  // 196 is w0.
  mbStop->SetBounds(x0 + 102, 30, 94, 25);
  mbStop->SetEnabled(false);
  bbOK = new TBitBtn(this, "bbOK", TBitBtnKind::OK);
  bbOK->SetBounds(x0, 62, 94, 25);
  bbOK->SetGlyph(ilButtons, 4);
  bbCancel = new TBitBtn(this, "bbCancel", TBitBtnKind::Cancel);
  bbCancel->SetBounds(x0 + 102, 62, 94, 25);
  bbCancel->SetGlyph(ilButtons, 1);
  sbPause = new TSpeedButton(this, "sbPause", "$YTK9029");
  sbPause->SetBounds(x0, 94, 60, 40);
  sbPause->SetGlyph(ilButtons, 2);
  sbPause->GroupIndex = 1;
  // With a group of its own and all-up allowed, the button works as a toggle: one click presses it
  // and the next releases it.
  sbPause->AllowAllUp = true;
  cbCheckProcess = new TCheckBox(this, "cbCheckProcess", "$YTK9003");
  cbCheckProcess->SetBounds(x0, 142, w0, 20);
  rbLog = new TRadioButton(this, "rbLog", "$YTK9004");
  rbLog->SetBounds(x0, 166, 96, 20);
  rbLog->SetHint("$YTK9037");
  rbAsk = new TRadioButton(this, "rbAsk", "$YTK9005");
  rbAsk->SetBounds(x0 + 100, 166, 96, 20);
  // Both radio buttons sit directly on the form, so they form one group, and checking this one
  // leaves the other clear.
  rbLog->SetChecked(true);
  rgMode = new TRadioGroup(this, "rgMode", "$YTK9006");
  rgMode->SetBounds(x0, 192, w0, 90);
  rgMode->SetItems({"$YTK9007", "$YTK9008", "$YTK9009"});
  // Indexes count from zero, so this selects "$YTK9008", the middle of the three.
  rgMode->SetItemIndex(1);
  cbAction = new TComboBox(this, "cbAction", TComboStyle::DropDownList);
  cbAction->SetBounds(x0, 290, w0, 24);
  cbAction->SetItems({"$YTK9010", "$YTK9011", "$YTK9012", "$YTK9013"});
  cbAction->SetItemIndex(2);
  edFilter = new TComboBox(this, "edFilter", TComboStyle::DropDown);
  edFilter->SetBounds(x0, 320, w0, 24);
  edFilter->SetItems({"*.exe", "*.dll"});
  edName = new TEdit(this, "edName", "$YTK9032");
  edName->SetBounds(x0, 350, w0, 22);
  edPassword = new TEdit(this, "edPassword", "secret");
  edPassword->SetBounds(x0, 378, w0, 22);
  edPassword->SetPasswordChar('*');
  seDepth = new TSpinEdit(this, "seDepth", 1, 100);
  seDepth->SetBounds(x0, 406, 80, 22);
  // Lies within the limits 1 and 100 passed to the constructor.
  seDepth->SetValue(5);
  feFile = new TFilenameEdit(this, "feFile");
  feFile->SetBounds(x0, 434, w0, 22);
  feFile->Filter = "$YTK9038|*.exe";
  ceSetup = new TComboEdit(this, "ceSetup");
  ceSetup->SetBounds(x0, 462, w0, 22);
  ceSetup->SetText("$YTK9039");
  gbOptions = new TGroupBox(this, "gbOptions", "$YTK9014");
  gbOptions->SetBounds(x0, 492, w0, 60);
  cbInGroup = new TCheckBox(gbOptions, "cbInGroup", "$YTK9015");
  // Measured from the group box, not the form: with the box at 8, 492 the check box lands at about
  // 18, 516.
  cbInGroup->SetBounds(10, 24, 170, 20);

  // Middle column.
  const int x1 = 214, w1 = 336;
  pcPages = new TPageControl(this, "pcPages");
  pcPages->SetBounds(x1, 8, w1, 190);
  tsMain = new TTabSheet(pcPages, "tsMain", "$YTK9016");
  tsLog = new TTabSheet(pcPages, "tsLog", "$YTK9017");
  mmNotes = new TMemo(tsMain, "mmNotes");
  // Client alignment fills the sheet, so no bounds are given.
  mmNotes->SetAlign(TAlign::Client);
  mmNotes->SetLines({"$YTK9031", "second line"});
  reLog = new TRichEdit(tsLog, "reLog");
  reLog->SetAlign(TAlign::Client);
  reLog->AddLine("plain line", clDefault, 0);
  reLog->AddLine("a warning", clMaroon, 2);
  reLog->AddLine("an error", clRed, 10);

  tvTree = new TTreeView(this, "tvTree");
  tvTree->SetBounds(x1, 206, 164, 190);
  tvTree->SetStateImages(ilStateImageList);
  tvTree->PopupMenu = pmTree;
  for (const char* drive : {"C:", "D:", "A:"}) {
    // A null parent makes a root node; passing n below puts "Windows" under that drive.
    TTreeNode* n = tvTree->AddChild(nullptr, drive);
    n->SetStateIndex(1);
    TTreeNode* c = tvTree->AddChild(n, "Windows");
    c->SetStateIndex(1);
  }
  // Opens one root of three, so four rows show: the three drives and a single child. The other two
  // stay closed, which shows both states.
  tvTree->FirstRoot()->Expand();

  lvList = new TListView(this, "lvList");
  // The tree takes 164 and a gap of 8 makes 172, so the list gets 336 - 172 = 164 as well.
  lvList->SetBounds(x1 + 172, 206, w1 - 172, 190);
  lvList->SetCheckboxes(true);
  lvList->SetRowSelect(true);
  lvList->AddColumn("$YTK9018", 70);
  lvList->AddColumn("$YTK9019", 40);
  lvList->AddColumn("$YTK9020", 50);
  // Names are out of order, and the sizes sort differently by text and by value: 100, 20, 3 as
  // text but 3, 20, 100 as numbers.
  const char* kRows[][3] = {{"b.exe", "20", "x"}, {"a.dll", "100", "y"}, {"c.sys", "3", "z"}};
  for (auto& r : kRows) {
    TListItem* it = lvList->Add(r[0]);
    // Subitem 0 is the second column, since the row's own text fills the first.
    it->SetSubItem(0, r[1]);
    it->SetSubItem(1, r[2]);
  }

  dgLog = new TDrawGrid(this, "dgLog");
  dgLog->SetBounds(x1, 404, w1, 110);
  dgLog->SetColCount(3);
  dgLog->SetColWidth(0, 150);
  dgLog->SetColWidth(1, 90);
  // The widths add up to 150 + 90 + 70 = 310, which fits into the grid's 336.
  dgLog->SetColWidth(2, 70);
  dgLog->SetRowCount(6);
  // Row 0 takes its title from kTitles by column, so raising the column count above 3 needs more
  // titles. Other cells name their place, such as "row 2 col 1", and the cells of row 2 outside
  // the fixed area are drawn in green. These texts are literals and don't go through the
  // dictionary.
  dgLog->OnDrawCell = [](TDrawGrid& g, int col, int row, const RECT& r, int state) {
    static const char* kTitles[] = {"File", "Kind", "State"};
    std::string text = row == 0 ? kTitles[col] : "row " + std::to_string(row) + " col " + std::to_string(col);
    if (!(state & gdFixed) && row == 2) g.Canvas()->Font.Color = clGreen;
    g.Canvas()->TextRect(r, r.left + 2, r.top + 2, text);
  };

  vlBaseInfo = new TValueListEditor(this, "vlBaseInfo");
  vlBaseInfo->SetBounds(x1, 522, w1, 90);
  // Each string is a key and a value split at the equals sign. With the dictionary the first one
  // reads "Version=4.43", since only the code is replaced.
  vlBaseInfo->SetStrings({"$YTK9033=4.43", "Records=1234"});

  // Right column.
  const int x2 = 558, w2 = 174;
  pnTop = new TPanel(this, "pnTop", "$YTK9021");
  pnTop->SetBounds(x2, 8, w2, 40);
  pbProgress = new TProgressBar(this, "pbProgress");
  pbProgress->SetBounds(x2, 56, w2, 18);
  pbProgress->SetPosition(40);
  tbLevel = new TTrackBar(this, "tbLevel", true);
  tbLevel->SetBounds(x2, 82, 40, 120);
  tbLevel->SetRange(0, 3);
  tbLevel->SetPosition(1);
  imgInfo = new TImage(this, "imgInfo");
  imgInfo->SetIcon(LoadIconA(nullptr, IDI_ASTERISK));
  imgInfo->SetBounds(x2 + 60, 82, 32, 32);
  pnSplit = new TPanel(this, "pnSplit");
  pnSplit->SetBounds(x2, 210, w2, 120);
  pnSplit->BevelOuter = TBevel::Lowered;
  pnLeft = new TPanel(pnSplit, "pnLeft", "$YTK9035");
  pnLeft->SetBounds(0, 0, 80, 100);
  // Left alignment keeps the width of 80 and takes the height from the parent, so the 100 above
  // doesn't last.
  pnLeft->SetAlign(TAlign::Left);
  // Created between the two panels so that it docks against pnLeft; pnRight then takes what is
  // left of pnSplit.
  spSplit = new TSplitter(pnSplit, "spSplit", TAlign::Left);
  pnRight = new TPanel(pnSplit, "pnRight", "$YTK9036");
  pnRight->SetAlign(TAlign::Client);

  lgLog = new TLogView(this, "lgLog");
  lgLog->SetBounds(x2, 338, w2, 110);
  lgLog->AddLine("Scan started", clDefault, 0);
  lgLog->AddLine("suspicious: setup.exe", clRed, 2);
  lgLog->AddLine("known good: explorer.exe", clGreen, 4);

  // Fourth column: the script editor and the lists of the script dialogs.
  const int x3 = 740, w3 = 252;
  mmSyntax = new TSyntaxMemo(this, "mmSyntax");
  mmSyntax->SetBounds(x3, 8, w3, 250);
  // The extra words are given in upper case, although the script writes them in mixed case.
  mmSyntax->SetHighlighter(PascalHighlighter({"FILEEXISTS", "DELETEFILE", "ADDTOLOG"}));
  UseScriptStyles(*mmSyntax);
  mmSyntax->SetText(kGalleryScript);
  mmSyntax->SetErrorLine(4);
  clScripts = new TCheckListBox(this, "clScripts");
  clScripts->SetBounds(x3, 266, w3, 70);
  clScripts->SetItems({"$YTK9041", "$YTK9042", "$YTK9043"});
  clScripts->SetChecked(0, true);
  // Leaves the middle entry unchecked, so the list shows both states.
  clScripts->SetChecked(2, true);
  lbProfiles = new TListBox(this, "lbProfiles");
  lbProfiles->SetBounds(x3, 344, w3, 46);
  lbProfiles->SetItems({"$YTK9044", "quick.prf", "full.prf"});
  lbProfiles->SetItemIndex(0);
  lbReboot = new TLinkLabel(this, "lbReboot", "$YTK9045");
  lbReboot->SetBounds(x3, 394, w3, 18);
  // This list holds no rows of its own: it asks the form for texts and checks through the
  // callbacks below. That is what makes 100000 rows practical.
  lvRows = new TOwnerDataListView(this, "lvRows");
  lvRows->SetBounds(x3, 416, w3, 196);
  lvRows->SetCheckboxes(true);
  lvRows->SetRowSelect(true);
  lvRows->AddColumn("$YTK9046", 150);
  lvRows->AddColumn("$YTK9019", 70);
  for (int i = 0; i < 100000; ++i) rowNames.push_back("file" + std::to_string(i) + ".tmp");
  // Must stay as long as rowNames, because the callbacks index both by row without a range check.
  rowChecks.assign(rowNames.size(), false);
  rowChecks[1] = true;
  // The second column is computed, not stored, and gives the same value each time: row 111 yields
  // 4107 % 4096 = 11. The largest product, 99999 * 37 = 3699963, fits an int.
  lvRows->OnData = [this](int row, int column) {
    return column == 0 ? rowNames[static_cast<size_t>(row)] : std::to_string(row * 37 % 4096);
  };
  lvRows->OnGetChecked = [this](int row) { return static_cast<bool>(rowChecks[static_cast<size_t>(row)]); };
  // The click only flips the stored flag; OnGetChecked reads the same flag when the list asks
  // again.
  lvRows->OnCheckClick = [this](TOwnerDataListView&, int row) {
    rowChecks[static_cast<size_t>(row)] = !rowChecks[static_cast<size_t>(row)];
  };
  // Comes last, so that names, flags and callbacks are ready before the list can ask for a row.
  lvRows->SetItemCount(static_cast<int>(rowNames.size()));

  sbStatus = new TStatusBar(this, "sbStatus");
  // The -1 gives the last panel the rest of the width, as in the Windows status bar; it has no
  // text here.
  sbStatus->SetPanels({200, 200, -1});
  sbStatus->SetPanelText(0, "Ready");
  sbStatus->SetPanelText(1, "3 objects");
}

}  // namespace ytktest
