// The system's file and folder dialogs, the input box and the clipboard.
#pragma once

#include "forms/Controls.h"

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
