// The filter condition control as a window: its inner controls, its error marks and its texts
// before and after the form translator reaches it.
#include <windows.h>

#include "FormsTestEnv.h"
#include "core/text/qText.h"
#include "forms/Forms.h"
#include "forms/qFilterCmp.h"
#include "forms/qTranslateForms.h"

namespace ytktest {
namespace {

using namespace ytk::forms;

class FilterEditTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form = std::make_unique<TForm>(nullptr, "FilterHost");
    form->SetClientSize(520, 120);
    SetWindowPos(form->Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    form->Show();
    fe = new TFilterEdit(form.get(), "feSize");
    fe->SetBounds(4, 4, 500, 32);
  }
  void TearDown() override {
    form.reset();
    FormsTest::TearDown();
  }
  std::unique_ptr<TForm> form;
  TFilterEdit* fe = nullptr;
};

TEST_F(FilterEditTest, RangeEditsMarksAndHints) {
  EXPECT_EQ(fe->FFilterCombo->ItemCount(), 6);
  EXPECT_EQ(fe->TekFilterItemIndex(), 0);
  EXPECT_FALSE(fe->FFilterEdit1->Visible());
  fe->SetAutoValidate(true);
  fe->SelectFilterItem(4);  // a range: both edits and the "..." label
  EXPECT_TRUE(fe->FFilterEdit1->Visible());
  EXPECT_TRUE(fe->FDopLabel->Visible());
  EXPECT_LT(fe->FFilterEdit->Left() + fe->FFilterEdit->Width(), fe->FFilterEdit1->Left());
  fe->SetFilterText1("5");
  fe->SetFilterText2("2");
  EXPECT_FALSE(fe->Validate());
  // Built-in texts without a translate event.
  EXPECT_EQ(fe->FFilterEdit->Hint(), ytk::ToAnsi("Конечная граница должна быть больше начальной"));
  // Off: nothing to paint even though both values are wrong; on: a zigzag under each edit.
  EXPECT_TRUE(fe->ErrorMarks().empty());
  fe->SetFilterOn(true);
  EXPECT_EQ(fe->ErrorMarks().size(), static_cast<size_t>(fe->FFilterEdit->Width() / 4 + fe->FFilterEdit1->Width() / 4));
  EXPECT_TRUE(fe->FFilterCombo->Enabled());
  fe->FFilterEdit1->TypeText("5");
  EXPECT_TRUE(fe->ErrorMarks().empty());
  EXPECT_EQ(fe->FFilterEdit->Hint(), "");
  fe->SelectFilterItem(2);
  EXPECT_FALSE(fe->FFilterEdit1->Visible());
}

TEST_F(FilterEditTest, TheFormTranslatorRebuildsTheListThroughTheEvent) {
  fe->SetFilterEditMode(TFilterEditMode::femDate);
  fe->SetDefaultFilterItem(3);
  EXPECT_EQ(fe->TekFilterItemIndex(), 3);
  EXPECT_EQ(fe->FFilterCombo->Items()[0], ytk::ToAnsi("Равно (=)"));
  fe->SetCaption("$YTK0207");
  fe->FilterEditTranslateEvent = [](TFilterEdit&, const std::string& s) { return "[" + s + "]"; };
  ScopedAppTexts keep;
  TranslateForm(*form);
  EXPECT_EQ(fe->FFilterCombo->Items()[0], "[$YTK0887]");
  EXPECT_EQ(fe->TekFilterItemIndex(), 3);
  fe->SetDefaultFilterItem(99);  // beyond the list: the first entry, no error
  EXPECT_EQ(fe->TekFilterItemIndex(), 0);
}

}  // namespace
}  // namespace ytktest
