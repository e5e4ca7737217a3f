// Windows only. What the extension managers' windows share on top of the frame: the list model
// they own, enable, disable and delete on the current row, the state icon's click, the copies
// into quarantine after a question, and the hidden open for reports and automatic quarantine.
#pragma once

#include <string>
#include <vector>

#include "core/runtime/qTranslate.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qManagerForm.h"

namespace ytk {

struct TExtFormLayout {
  const char* Name;
  const char* Caption;
  const char* HelpKeyword;  // empty: F1 opens the help file without a topic
  int Width, Height;
  bool Switches = true;     // enable and disable buttons
  bool IconToggle = true;   // a click on the state icon switches the entry
  bool RereadAfterSwitch = false;
};

template <class L>
class TExtManagerForm : public TManagerForm {
 public:
  template <class... A>
  TExtManagerForm(const TExtFormLayout& layout, A&&... modelArgs)
      : TManagerForm(layout.Name, layout.Caption, layout.HelpKeyword, layout.Width, layout.Height),
        Model(std::forward<A>(modelArgs)...),
        layout_(layout) {
    forms::TFont f;
    f.Height = -12;
    SetFont(f);
    sbQuarantineAll->SetHint("$YTK0370");
    mbEnableItem->SetHint("$YTK0889");
    mbDisableItem->SetHint("$YTK0241");
    mbDeleteItem->SetHint("$YTK1096");
    mbRepairItem->SetVisible(false);
    mbEnableItem->SetVisible(layout.Switches);
    mbDisableItem->SetVisible(layout.Switches);
  }

  L Model;

  TManagerList& List() override { return Model; }
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) override {
    Model.AddToHTMLLog(list, onlySuspicious);
  }
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) { Model.AddToXMLLog(list, onlySuspicious); }
  void QuarantineUnknown() { Model.QuarantineUnknown(); }
  virtual void RefreshList() {
    forms::THourglass wait;
    Model.Refresh();
    ListChanged();
  }
  // The list read, the window shown modally; true for OK.
  bool Execute() {
    RefreshList();
    return ShowModal() == forms::mrOk;
  }
  // The entry of row I switched; true when it changed.
  virtual bool SetEnabledAt(int i, bool enable) { return Model.SetEnabled(Model.Items[i], enable); }
  virtual bool DeleteAt(int i) { return Model.Delete(Model.Items[i]); }
  virtual void CopyAt(int i) = 0;

 protected:
  // The buttons' and the grid's events; called once the grid exists.
  void WireCommands() {
    using namespace forms;
    sbRefreshPr->OnClick = [this](TControl&) { RefreshList(); };
    mbEnableItem->OnClick = [this](TControl&) { Switch(CurrentItem(), true); };
    mbDisableItem->OnClick = [this](TControl&) { Switch(CurrentItem(), false); };
    mbDeleteItem->OnClick = [this](TControl&) {
      const int i = CurrentItem();
      if (i >= 0 && DeleteAt(i)) RefreshList();
    };
    if (layout_.IconToggle) {
      Grid->OnMouseDown = [this](TControl&, int, int, int x, int) {
        const int i = CurrentItem();
        if (Grid->Col() == 0 && i >= 0 && x >= 2 && x <= 11) Switch(i, Model.State(i) == 0);
        Grid->Invalidate();
      };
    }
    auto copy = [this]() {
      const int i = CurrentItem();
      if (i < 0 || Model.CheckResult(i) == 0) return;
      const std::string q = TranslateStr("$YTK0359 ") + Model.File(i) + TranslateStr(" $YTK0090 ?");
      if (TransMessageDlg(q, mtConfirmation, mbYesNo, 0) == mrYes) CopyAt(i);
    };
    sbCopyToQurantine->OnClick = [copy](TControl&) { copy(); };
    N3->OnClick = [copy](TMenuItem&) { copy(); };
    sbQuarantineAll->OnClick = [this](TControl&) {
      if (TransMessageDlg(TranslateStr("$YTK0368"), mtConfirmation, mbYesNo, 0) == mrYes) QuarantineUnknown();
    };
  }
  void Switch(int i, bool enable) {
    if (i < 0 || !SetEnabledAt(i, enable)) return;
    if (layout_.RereadAfterSwitch) {
      RefreshList();
      return;
    }
    Grid->Invalidate();
    if (Grid->OnClick) Grid->OnClick(*Grid);
  }
  void SetWidths(const std::vector<int>& widths) {
    for (size_t c = 0; c < widths.size(); ++c) Grid->SetColWidth(static_cast<int>(c), widths[c]);
  }

 private:
  TExtFormLayout layout_;
};

// A window made into its global for the length of Use, freed and cleared on every way out.
template <class F, class Use>
auto WithManagerWindow(F*& global, Use use) {
  struct Free {
    F*& g;
    ~Free() {
      delete g;
      g = nullptr;
    }
  } free{global};
  global = new F();
  return use(*global);
}

// The frame's global open: one window at a time.
template <class F>
bool ExecuteManagerWindow(F*& global) {
  if (global) return false;
  return WithManagerWindow(global, [](F& w) { return w.Execute(); });
}

// A step of automatic quarantine: the window made without showing it, its list read and the
// files it does not vouch for copied, the window freed.
template <class F>
void RunManagerQuarantineStep(F*& global) {
  delete global;
  global = nullptr;
  WithManagerWindow(global, [](F& w) {
    w.RefreshList();
    w.QuarantineUnknown();
  });
}

}  // namespace ytk
