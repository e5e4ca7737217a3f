// The filter condition control: a switch, a list of conditions and one or two value edits with
// an error mark under a wrong value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/StdCtrls.h"
#include "forms/qFilterValues.h"

namespace ytk::forms {

class TFilterEdit : public TPanel, public ITranslatable {
 public:
  TFilterEdit(TControl* parent, std::string name);

  TFilterEditMode FilterEditMode() const { return mode_; }
  // Rebuilds the condition list and chooses DefaultFilterItem (entry 0 when it is beyond the list).
  void SetFilterEditMode(TFilterEditMode mode);
  std::string Caption() const override { return caption_; }
  void SetCaption(const std::string& text) override;
  int FilterCaptionWidth() const { return captionWidth_; }
  void SetFilterCaptionWidth(int w);
  int FilterComboWidth() const { return comboWidth_; }
  void SetFilterComboWidth(int w);
  bool FilterOn() const { return filterOn_; }
  void SetFilterOn(bool on);
  const TFilterItem* TekFilterItem() const;
  int TekFilterItemIndex() const;
  // Chooses a condition as the list does (edits shown or hidden, validated when AutoValidate).
  void SelectFilterItem(int index);
  std::string FilterText1() const;
  std::string FilterText2() const;
  void SetFilterText1(const std::string& text);
  void SetFilterText2(const std::string& text);
  void SetHiddenFilterText1(const std::string& text);
  void SetHiddenFilterText2(const std::string& text);
  void SetHiddenValuesMode(bool on);
  void SetFilterReadOnly(bool on);
  bool AutoValidate() const { return autoValidate_; }
  void SetAutoValidate(bool on);
  int DefaultFilterItem() const { return defaultItem_; }
  void SetDefaultFilterItem(int index);
  void SetFilterItemsNull(bool on);
  void SetButtonsVisible(bool on);
  void SetButtonsHint(const std::string& hint);
  std::function<void(TFilterEdit& sender, uint8_t buttonId)> OnButtonClick;
  std::function<std::string(TFilterEdit& sender, const std::string& text)> FilterEditTranslateEvent;

  // Checks the values against the chosen condition; the translated message becomes the hint of
  // both value edits.
  bool Validate();
  const std::string& ValidateMessage() const { return message_; }
  // The zigzag lines the next paint draws (none while the filter is off).
  std::vector<std::vector<TFilterPoint>> ErrorMarks() const;

  void TranslateSelf() override;

  TCheckBox* FilterCaption;
  TComboBox* FFilterCombo;
  TEdit *FFilterEdit, *FFilterEdit1;
  TLabel* FDopLabel;
  TSpeedButton *FButton1, *FButton2;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  std::string Tr(const std::string& text);
  void Arrange();
  void ShowEdits();
  void Changed();
  TFilterEditMode mode_ = TFilterEditMode::femNumber;
  std::string caption_, hidden1_, hidden2_, message_;
  int captionWidth_ = 70, comboWidth_ = 150, defaultItem_ = 0;
  bool filterOn_ = false, autoValidate_ = false, itemsNull_ = false, hiddenMode_ = false, buttons_ = false;
  bool valid1_ = false, valid2_ = false;
  std::vector<TFilterItem> items_;
};

// The system's decimal separator.
char SystemDecimalSeparator();

}  // namespace ytk::forms
