// The identity compare and the path compare of the no-follow open.
#include "core/files/qFileIdentity.h"

#include <string>

#include "core/runtime/qLogSystem.h"

namespace ytk {

std::wstring PlainPathForm(std::wstring p) {
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) p = L"\\\\" + p.substr(8);
  else if (p.rfind(L"\\\\?\\", 0) == 0) p = p.substr(4);
  while (p.size() > 3 && p.back() == L'\\') p.pop_back();
  return p;
}

bool SameFileIdentity(const TFileIdentity& a, const TFileIdentity& b) {
  return a.Known && b.Known && a.Volume == b.Volume && a.IndexLow == b.IndexLow && a.IndexHigh == b.IndexHigh;
}

void LogObjectRefusal(const char* notDoneKey, const std::string& path, TObjectCheck check) {
  const char* why = check == TObjectCheck::kNotSame      ? " $YTK7801"
                    : check == TObjectCheck::kLinkOnPath ? " $YTK7802"
                    : check == TObjectCheck::kSharedName ? " $YTK7821"
                                                         : " $YTK7803";
  AddToLog(std::string(notDoneKey) + " " + path + why, kLogWarning);
}

}  // namespace ytk
