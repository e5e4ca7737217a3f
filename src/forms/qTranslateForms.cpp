// Form translation by kind of component, and the message box built from its layout.
#include "forms/qTranslateForms.h"

#include <windows.h>

#include "core/runtime/qTranslate.h"
#include "forms/Application.h"
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/Grids.h"
#include "forms/LogView.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

namespace ytk::forms {

// An empty FontName leaves the font's own name, while the character set is replaced in either
// case. Size, style and the other fields are not touched.
void SetFormFont(TFont& font) {
  if (!FontName.empty()) font.Name = FontName;
  font.Charset = Charset;
}

namespace {
// The control stops taking its parent's font and gets the language's.
void OwnFormFont(TControl& c) {
  // The font is read, changed as a copy and set back whole, so what SetFormFont does not assign
  // stays as the control had it.
  TFont f = c.Font();
  SetFormFont(f);
  c.SetFont(f);
}

// The list comes in by value and is translated in place, so the caller's own items are not altered
// until it sets the result.
std::vector<std::string> Translated(std::vector<std::string> items) {
  TranslateStrings(&items);
  return items;
}

// Hints and edit texts are handled first; after that at most one branch of the chain runs. A
// dynamic_cast also succeeds for derived classes, so a kind that derives from another listed kind
// has to be tested before it, or the base branch takes it.
void TranslateComponent(TComponent* comp) {
  auto* control = dynamic_cast<TControl*>(comp);
  if (control) control->SetHint(TranslateStr(control->Hint()));
  if (auto* e = dynamic_cast<TEdit*>(comp)) e->SetText(TranslateStr(e->Text()));
  if (auto* be = dynamic_cast<TButtonEdit*>(comp)) be->SetText(TranslateStr(be->Text()));

  // A component that translates itself skips the whole chain, the font change included, so
  // TranslateSelf has to see to its own font.
  if (auto* t = dynamic_cast<ITranslatable*>(comp)) {
    t->TranslateSelf();
  } else if (auto* lk = dynamic_cast<TLinkLabel*>(comp)) {
    lk->SetCaption(TranslateStr(lk->Caption()));
    OwnFormFont(*lk);
  } else if (auto* lb = dynamic_cast<TListBox*>(comp)) {
    for (int i = 0; i < lb->ItemCount(); ++i) lb->SetItem(i, TranslateStr(lb->Item(i)));
    OwnFormFont(*lb);
  } else if (auto* log = dynamic_cast<TLogView*>(comp)) {
    OwnFormFont(*log);
  } else if (auto* l = dynamic_cast<TLabel*>(comp)) {
    l->SetCaption(TranslateStr(l->Caption()));
    OwnFormFont(*l);
  } else if (auto* cb = dynamic_cast<TCheckBox*>(comp)) {
    cb->SetCaption(TranslateStr(cb->Caption()));
    OwnFormFont(*cb);
  } else if (auto* p = dynamic_cast<TPanel*>(comp)) {
    p->SetCaption(TranslateStr(p->Caption()));
    OwnFormFont(*p);
  } else if (auto* m = dynamic_cast<TMemo*>(comp)) {
    // Only the font changes: the text of a memo is content, not a caption, and is left as it is.
    OwnFormFont(*m);
  } else if (auto* re = dynamic_cast<TRichEdit*>(comp)) {
    OwnFormFont(*re);
  } else if (auto* rg = dynamic_cast<TRadioGroup*>(comp)) {
    rg->SetCaption(TranslateStr(rg->Caption()));
    // The index is taken before the list is replaced and set again after it, so the choice
    // survives whatever SetItems does to it.
    int keep = rg->ItemIndex();
    rg->SetItems(Translated(rg->Items()));
    rg->SetItemIndex(keep);
    OwnFormFont(*rg);
  } else if (auto* gb = dynamic_cast<TGroupBox*>(comp)) {
    gb->SetCaption(TranslateStr(gb->Caption()));
    OwnFormFont(*gb);
  } else if (auto* b = dynamic_cast<TButton*>(comp)) {
    b->SetCaption(TranslateStr(b->Caption()));
    OwnFormFont(*b);
  } else if (auto* ts = dynamic_cast<TTabSheet*>(comp)) {
    ts->SetCaption(TranslateStr(ts->Caption()));
    OwnFormFont(*ts);
  } else if (auto* pc = dynamic_cast<TPageControl*>(comp)) {
    OwnFormFont(*pc);
  } else if (auto* od = dynamic_cast<TOpenDialog*>(comp)) {
    od->Title = TranslateStr(od->Title);
    od->Filter = TranslateStr(od->Filter);
  } else if (auto* mi = dynamic_cast<TMenuItem*>(comp)) {
    mi->SetCaption(TranslateStr(mi->Caption()));
    mi->Hint = TranslateStr(mi->Hint);
  } else if (auto* mm = dynamic_cast<TMainMenu*>(comp)) {
    // This loop goes no deeper than the top level; a nested item is reached by the branch above,
    // when it is itself among the form's components.
    for (TMenuItem* top : mm->Items()) {
      top->SetCaption(TranslateStr(top->Caption()));
      top->Hint = TranslateStr(top->Hint);
    }
  } else if (auto* combo = dynamic_cast<TComboBox*>(comp)) {
    int keep = combo->ItemIndex();
    combo->SetItems(Translated(combo->Items()));
    combo->SetItemIndex(keep);
    OwnFormFont(*combo);
  } else if (auto* rb = dynamic_cast<TRadioButton*>(comp)) {
    rb->SetCaption(TranslateStr(rb->Caption()));
    rb->SetHint(TranslateStr(rb->Hint()));
    OwnFormFont(*rb);
  } else if (auto* lv = dynamic_cast<TCustomListView*>(comp)) {
    for (int i = 0; i < lv->ColumnCount(); ++i) lv->SetColumnCaption(i, TranslateStr(lv->ColumnCaption(i)));
    OwnFormFont(*lv);
  } else if (auto* tv = dynamic_cast<TTreeView*>(comp)) {
    OwnFormFont(*tv);
  } else if (auto* vl = dynamic_cast<TValueListEditor*>(comp)) {
    vl->SetStrings(Translated(vl->Strings()));
    OwnFormFont(*vl);
  } else if (auto* fe = dynamic_cast<TFilenameEdit*>(comp)) {
    fe->Filter = TranslateStr(fe->Filter);
    OwnFormFont(*fe);
  }
}
}  // namespace

// Every form translated also sends the application-wide texts through TranslateStr again, so text
// that is already translated has to come out of it unchanged.
void TranslateForm(TForm& form) {
  form.SetCaption(TranslateStr(form.Caption()));
  form.SetHint(TranslateStr(form.Hint()));
  OwnFormFont(form);
  // A copy: translating may not add components, but a handler might.
  std::vector<TComponent*> owned = form.Components();
  for (TComponent* c : owned) TranslateComponent(c);
  TranslateAppTexts();
}

void TranslateAppTexts() {
  TApplication& app = Application();
  app.Hint = TranslateStr(app.Hint);
  app.Title = TranslateStr(app.Title);
  // The loops hold references, so the shared arrays themselves change and later message boxes show
  // the new words.
  for (std::string& s : MsgDlgButtonCaptions) s = TranslateStr(s);
  for (std::string& s : MsgDlgTypeTitles) s = TranslateStr(s);
}

// Only the text is translated here; the result is the one ShowMsgDlg returns.
int TransMessageDlg(const std::string& text, int type, uint32_t buttons, int helpContext) {
  return ShowMsgDlg(TranslateStr(text), type, buttons, helpContext);
}

void TransShowMessage(const std::string& text) { ShowMsgDlg(TranslateStr(text), mtInformation, mbOK, 0); }

}  // namespace ytk::forms
