// File and folder dialogs (with the test override), the file-name edit, the input box and the clipboard.
#include "forms/Dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <iterator>

#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "forms/Application.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "forms/TestHooks.h"

namespace ytk::forms {

// Each bar becomes a NUL and two more close the list: "Text|*.txt" turns into Text, NUL, *.txt,
// NUL, NUL. The NULs lie inside the string, so its length comes from size(), not from strlen.
std::string Win32Filter(const std::string& filter) {
  std::string f = filter;
  for (char& c : f)
    if (c == '|') c = '\0';
  f.push_back('\0');
  f.push_back('\0');
  return f;
}

TOpenDialog::TOpenDialog(TComponent* owner, std::string name) : TOpenDialog(owner, std::move(name), false) {}
TOpenDialog::TOpenDialog(TComponent* owner, std::string name, bool save)
    : TComponent(owner, std::move(name)), save_(save) {}
TSaveDialog::TSaveDialog(TComponent* owner, std::string name) : TOpenDialog(owner, std::move(name), true) {}

bool TOpenDialog::Execute() {
  if (NoPersonMode()) {
    auto answer = TakeFileDialogAnswer();
    // The answer has two levels: none at all is reported as unanswered, an empty inner one plays
    // the user's Cancel, and a filled one is the chosen name.
    if (!answer) {
      ReportUnanswered("the file dialog '" + Title + "'");
      return false;
    }
    if (!*answer) return false;
    FileName = **answer;
    return true;
  }
  // Wide, so the file the user picks comes back as a name text of that very file, never as the
  // page's best-fit twin; the filter, title and extension are the program's texts.
  wchar_t buf[MAX_PATH * 4] = {};
  const std::wstring start = NameToWide(FileName);
  // The buffer holds both the starting name and the reply. lstrcpynW cuts a longer name to fit and
  // still ends it with a NUL.
  lstrcpynW(buf, start.c_str(), static_cast<int>(std::size(buf)));
  // ofn keeps bare pointers into these strings, so they must live until the dialog returns;
  // temporaries would be gone by then.
  const std::wstring filter = LossyPageToWide(Win32Filter(Filter)), initialDir = NameToWide(InitialDir),
                     title = LossyPageToWide(Title), defaultExt = LossyPageToWide(DefaultExt);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  TForm* active = FormOfWindow(GetActiveWindow());
  ofn.hwndOwner = active ? active->Handle() : nullptr;
  ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = buf;
  ofn.nMaxFile = static_cast<DWORD>(std::size(buf));
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : initialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : defaultExt.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (ShowHidden) ofn.Flags |= OFN_FORCESHOWHIDDEN;
  if (FileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (OverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  BOOL ok = save_ ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  // Cancel and failure end alike, with FileName and FilterIndex as they were.
  if (!ok) return false;
  FileName = NameFromWide(buf);
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  return true;
}

TFilenameEdit::TFilenameEdit(TControl* parent, std::string name)
    : TButtonEdit(parent, std::move(name), 0, true, false) {}

TFilenameEdit::~TFilenameEdit() = default;

void TFilenameEdit::ClickButton() {
  if (CanUserReach()) SendMessageA(button_, BM_CLICK, 0, 0);
}

void TFilenameEdit::ButtonClicked() {
  TOpenDialog dlg(nullptr, "");
  dlg.Filter = Filter;
  dlg.Title = DialogTitle;
  dlg.DefaultExt = DefaultExt;
  dlg.FileName = Text();
  // Cancel leaves the edit's text alone. Otherwise the handler works on a copy of the name, and
  // without a handler action stays true and the name is taken over.
  if (!dlg.Execute()) return;
  std::string name = dlg.FileName;
  bool action = true;
  if (OnAfterDialog) OnAfterDialog(*this, name, action);
  if (action) SetText(name);
}

bool SelectDirectory(const std::string& caption, std::string& directory) {
  if (NoPersonMode()) {
    auto answer = TakeFileDialogAnswer();
    if (!answer) {
      ReportUnanswered("the folder dialog '" + caption + "'");
      return false;
    }
    if (!*answer) return false;
    directory = **answer;
    return true;
  }
  const std::wstring title = LossyPageToWide(caption);
  BROWSEINFOW bi{};
  TForm* active = FormOfWindow(GetActiveWindow());
  bi.hwndOwner = active ? active->Handle() : nullptr;
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  if (!pidl) return false;
  wchar_t path[MAX_PATH] = {};
  // SHGetPathFromIDListW fails for an item with no file system path. The item list is the caller's
  // to free, so it goes before ok is looked at, and directory changes on success alone.
  bool ok = SHGetPathFromIDListW(pidl, path) != FALSE;
  CoTaskMemFree(pidl);
  if (ok) directory = NameFromWide(path);
  return ok;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  TForm form(nullptr, "InputBox");
  form.SetBorderStyle(TBorderStyle::Dialog);
  form.SetCaption(caption);
  form.Position = TFormPosition::ScreenCenter;
  form.SetClientSize(320, 96);
  auto* label = new TLabel(&form, "lbPrompt", prompt);
  label->SetBounds(8, 8, 304, 16);
  auto* edit = new TEdit(&form, "edValue", value);
  edit->SetBounds(8, 28, 304, 22);
  auto* ok = new TButton(&form, "btOK", "OK");
  ok->SetBounds(156, 62, 75, 25);
  ok->ModalResult = mrOk;
  // Default here and Cancel below are what TForm::DialogKey looks for on Enter and Escape.
  ok->Default = true;
  auto* cancel = new TButton(&form, "btCancel", "Cancel");
  // The buttons line up with the edit's right edge: 237 + 75 = 312 = 8 + 304, with 6 pixels
  // between them since 156 + 75 = 231.
  cancel->SetBounds(237, 62, 75, 25);
  cancel->ModalResult = mrCancel;
  cancel->Cancel = true;
  edit->SetFocus();
  // Any other result, closing the window included, leaves value untouched.
  if (form.ShowModal() != mrOk) return false;
  value = edit->Text();
  return true;
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue) {
  std::string value = defaultValue;
  return InputQuery(caption, prompt, value) ? value : defaultValue;
}

std::string ClipboardText() {
  std::string s;
  if (!OpenClipboard(Application().HiddenWindow())) return s;
  // The Unicode text first: the 8-bit one is the system's best-fit copy of it, in which a
  // pasted "setup" + U+0101 + ".exe" reads as another file's name.
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      // GlobalSize counts bytes and may exceed the text, and the NUL may be absent, so the scan
      // stops at whichever comes first: 12 bytes allow at most 6 units.
      const size_t most = GlobalSize(h) / sizeof(char16_t);
      size_t n = 0;
      while (n < most && p[n] != 0) ++n;
      s = SourceTextFromUtf16(std::u16string_view(p, n));
      GlobalUnlock(h);
      CloseClipboard();
      return s;
    }
  }
  // Reached when there is no Unicode text or its memory could not be locked. The handle belongs to
  // the clipboard, so it is unlocked but not freed.
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      s.assign(p, strnlen(p, GlobalSize(h)));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return s;
}

bool SetClipboardText(const std::string& text) { return CopyTextToClipboard(text); }

}  // namespace ytk::forms
