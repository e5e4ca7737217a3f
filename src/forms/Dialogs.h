// The system's file and folder dialogs, the file-name edit, the input box and the clipboard.
#pragma once

#include "forms/Controls.h"
#include "forms/StdCtrls.h"

namespace ytk::forms {

class TOpenDialog : public TComponent {
 public:
  TOpenDialog(TComponent* owner, std::string name);
  std::string FileName;
  // "Description|*.ext|Description|*.a;*.b"
  std::string Filter;
  int FilterIndex = 1;
  std::string DefaultExt;
  std::string Title;
  std::string InitialDir;
  bool ShowHidden = false;
  bool FileMustExist = false;
  bool OverwritePrompt = false;
  // True when a name was chosen; then FileName holds it.
  bool Execute();

 protected:
  TOpenDialog(TComponent* owner, std::string name, bool save);

 private:
  bool save_;
};

class TSaveDialog : public TOpenDialog {
 public:
  TSaveDialog(TComponent* owner, std::string name);
};

// An edit with a browse button that asks for a file name.
class TFilenameEdit : public TButtonEdit {
 public:
  TFilenameEdit(TControl* parent, std::string name);
  ~TFilenameEdit() override;
  std::string Filter;
  std::string DialogTitle;
  std::string DefaultExt;
  // After the dialog: Name may be changed; Action false keeps the old text.
  std::function<void(TControl& sender, std::string& name, bool& action)> OnAfterDialog;
  void ClickButton();

 protected:
  void ButtonClicked() override;
};

// The folder picker; Directory holds the choice.
bool SelectDirectory(const std::string& caption, std::string& directory);

// A modal box asking for one line of text; Cancel answers Default.
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue);
// The same, answering whether OK was chosen.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// The clipboard's text in the ANSI code page (empty when it holds none).
std::string ClipboardText();
// Puts the text on the clipboard through the core's CopyTextToClipboard (kept for the forms'
// callers; there is one clipboard writer).
bool SetClipboardText(const std::string& text);

// The Win32 filter form of a "description|pattern|..." text (pairs separated by NULs).
std::string Win32Filter(const std::string& filter);

}  // namespace ytk::forms
