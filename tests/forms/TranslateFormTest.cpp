// TranslateForm over every kind of component of the gallery, against a small dictionary.
#include <windows.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"
#include "forms/qTranslateForms.h"

namespace ytktest {
namespace {

// The process-wide texts and language values a translation changes are put back afterwards.
class TranslateFormTest : public FormsTest {
 private:
  ScopedAppTexts keep_;
};

TEST_F(TranslateFormTest, TranslatesEveryKindAndKeepsSelections) {
  std::map<std::string, std::string> texts = GalleryTexts();
  texts["$YTK1585"] = "Yes!";
  texts["$YTK1597"] = "Confirm";
  texts["$YTK8000"] = "Gallery program";
  ScopedDictionary dict(texts);
  Application().Title = "$YTK8000";
  TGalleryForm f;
  f.cbAction->SetItemIndex(2);
  f.rgMode->SetItemIndex(2);
  TranslateForm(f);

  struct Row {
    const char* what;
    std::string got, expected;
  };
  const Row kRows[] = {
      {"form caption", f.Caption(), "Control gallery"},
      {"form hint", f.Hint(), "Gallery title"},
      {"label", f.lbTitle->Caption(), "Gallery title"},
      {"button", f.mbStart->Caption(), "Start"},
      {"button hint", f.mbStart->Hint(), "Starts the scan"},
      {"speed button", f.sbPause->Caption(), "Pause"},
      {"check box", f.cbCheckProcess->Caption(), "Check processes"},
      {"check box in a group", f.cbInGroup->Caption(), "In a group"},
      {"radio button", f.rbLog->Caption(), "Log only"},
      {"radio button hint", f.rbLog->Hint(), "Logs only"},
      {"radio group", f.rgMode->Caption(), "Mode"},
      {"radio group item", f.rgMode->Items()[0], "Quick"},
      {"combo item", f.cbAction->Items()[0], "Quarantine"},
      {"combo selection", f.cbAction->Text(), "Skip"},
      {"edit", f.edName->Text(), "Name"},
      {"memo", f.mmNotes->Lines()[0], "Notes"},
      {"combo edit", f.ceSetup->Text(), "Setup"},
      {"file-name edit filter", f.feFile->Filter, "Program files|*.exe"},
      {"group box", f.gbOptions->Caption(), "Options"},
      {"tab sheet", f.tsLog->Caption(), "Log"},
      {"panel", f.pnTop->Caption(), "Panel"},
      {"panel in a panel", f.pnLeft->Caption(), "Left"},
      {"list view column", f.lvList->ColumnCaption(1), "Size"},
      {"value list line", f.vlBaseInfo->Strings()[0], "Version=4.43"},
      {"menu item", f.mmExit->Caption(), "Exit"},
      {"menu item hint", f.mmExit->Hint, "Ends the program"},
      {"top-level menu item", f.mmFile->Caption(), "File"},
      {"pop-up menu item", f.N21->Caption(), "Refresh list"},
      {"open dialog title", f.odOpen->Title, "Open a file"},
      {"open dialog filter", f.odOpen->Filter, "Text files|*.txt"},
      {"save dialog title", f.sdSave->Title, "Save the report"},
      {"application title", Application().Title, "Gallery program"},
      {"message box button", MsgDlgButtonCaptions[0], "&Yes!"},
      {"message box title", MsgDlgTypeTitles[3], "Confirm"},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.got, r.expected);
  }
  EXPECT_EQ(f.cbAction->ItemIndex(), 2);
  EXPECT_EQ(f.rgMode->ItemIndex(), 2);
  EXPECT_EQ(f.lvList->ColumnCount(), 3);
  // The tab's own text on the control.
  char tab[64] = {0};
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = tab;
  item.cchTextMax = sizeof tab;
  SendMessageA(f.pcPages->TabsHandle(), TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(tab, "Log");
  // The menu bar shows the translated caption.
  char bar[64] = {0};
  GetMenuStringA(GetMenu(f.Handle()), 0, bar, sizeof bar, MF_BYPOSITION);
  EXPECT_STREQ(bar, "File");
}

TEST_F(TranslateFormTest, GivesTheLanguageFontToEveryControl) {
  ScopedDictionary dict(GalleryTexts());
  ytk::FontName = "Arial";
  ytk::Charset = 204;
  TGalleryForm f;
  TranslateForm(f);
  for (TControl* c : std::initializer_list<TControl*>{f.lbTitle, f.mbStart, f.cbCheckProcess, f.rbLog, f.rgMode,
                                                     f.cbAction, f.mmNotes, f.reLog, f.gbOptions, f.tsMain, f.lvList,
                                                     f.tvTree, f.vlBaseInfo, f.feFile, f.pnTop}) {
    SCOPED_TRACE(c->Name());
    EXPECT_EQ(c->Font().Name, "Arial");
    EXPECT_EQ(c->Font().Charset, 204);
    EXPECT_FALSE(c->ParentFont());
  }
  EXPECT_TRUE(f.lbTitle->Font().Bold);  // the style it had stays
  EXPECT_EQ(f.Font().Name, "Arial");

  // An empty font name changes only the character set.
  ytk::FontName.clear();
  ytk::Charset = 238;
  TFont font;
  font.Name = "Tahoma";
  SetFormFont(font);
  EXPECT_EQ(font.Name, "Tahoma");
  EXPECT_EQ(font.Charset, 238);
}

TEST_F(TranslateFormTest, UnknownKeysAndThreadsWithoutADictionaryStayAsTheyAre) {
  TGalleryForm f;
  TranslateForm(f);  // no dictionary on this thread
  EXPECT_EQ(f.mbStart->Caption(), "$YTK9001");
  EXPECT_EQ(f.cbAction->ItemIndex(), 2);
  ScopedDictionary dict(std::map<std::string, std::string>{{"$YTK9001", "Start"}});
  TranslateForm(f);
  EXPECT_EQ(f.mbStart->Caption(), "Start");
  EXPECT_EQ(f.mbStop->Caption(), "$YTK9002");
}

// A composite control of a later window translates itself.
TEST_F(TranslateFormTest, SelfTranslatingComponentsAreAskedToDoSo) {
  struct TFilterLike : TPanel, ITranslatable {
    TFilterLike(TControl* parent) : TPanel(parent, "FilterLike", "$YTK9019") {}
    void TranslateSelf() override {
      ++calls;
      SetCaption(ytk::TranslateStr(Caption()) + " (checked)");
    }
    int calls = 0;
  };
  ScopedDictionary dict(GalleryTexts());
  TForm f(nullptr, "Host");
  auto* filter = new TFilterLike(&f);
  TranslateForm(f);
  EXPECT_EQ(filter->calls, 1);
  EXPECT_EQ(filter->Caption(), "Size (checked)");
}

}  // namespace
}  // namespace ytktest
