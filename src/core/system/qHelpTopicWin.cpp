// Opening help topics through the system's help viewer.
#include <windows.h>

#include "core/runtime/qBinding.h"
#include "core/system/qHelpTopic.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"

namespace ytk {

namespace {
constexpr UINT kHhDisplayTopic = 0;
using HtmlHelpAFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);

std::string ProgramFolder() {
  const std::string exe = GetModuleFileNameN();
  return exe.empty() ? std::string() : ExtractFilePath(exe);
}
}  // namespace

void ShowHelpTopic(const std::string& topic) {
  // Bound once and kept: a missing help library switches the feature off.
  static HtmlHelpAFn htmlHelp = [] {
    return BindProc<HtmlHelpAFn>(LoadSystemLibrary("hhctrl.ocx"), "HtmlHelpA");
  }();
  if (!htmlHelp) return;
  std::string url = HelpTopicUrl(ProgramFolder(), topic);
  if (url.empty()) return;
  htmlHelp(nullptr, url.c_str(), kHhDisplayTopic, 0);
}

}  // namespace ytk
