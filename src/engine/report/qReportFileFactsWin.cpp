// The platform side of the file facts: directory entries, version and signature readers, the
// known-files check of the thread, and the browser for the look-up links.
#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "core/files/qFileSearch.h"
#include "core/files/qFileVersionInfo.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/security/qSignCheck.h"
#include "core/system/qDocumentOpen.h"
#include "core/system/qSysHelpers.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "engine/qFileScanner.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/report/qReportFileFacts.h"

namespace ytk {

namespace {

class PlatformSource : public TFileFactsSource {
 public:
  bool FindEntry(const std::string& name, TSearchRec& rec) override { return FindFileExists(name, rec); }
  TDateTime LocalTime(uint64_t fileTime) override { return LocalDateTimeFromFileTime(fileTime); }
  std::string MD5(const std::string& name) override { return GetFileMD5(name); }
  std::string SHA1(const std::string& name) override { return GetFileSHA1(name); }
  bool TrustedSigner(const std::string& name, std::string& issuer, std::string& subject) override {
    TCheckResult r;
    if (!GetFileSignInfo(name, r) || !r.Trusted) return false;
    issuer = r.Signer.IssuerName;
    subject = r.Signer.SubjectName;
    return true;
  }
  bool VersionFacts(const std::string& name, TVersionFacts& facts) override {
    TFileVersionInfo info;
    if (!ReadFileVersionInfo(name, info)) return false;
    facts.HasFixedInfo = info.HasFixedInfo;
    facts.FileVersion = FileVersionText(info);
    facts.CompanyName = VersionStringValue(info, "CompanyName");
    facts.ProductName = VersionStringValue(info, "ProductName");
    facts.OriginalFilename = VersionStringValue(info, "OriginalFilename");
    return true;
  }
  bool ScanPE(const std::string& name, bool& isPE, bool& isPE64, bool& isDLL) override {
    auto scanner = std::make_unique<TFileScanner>();  // six 4 KiB buffers: not for the stack
    if (!scanner->ScanFile(name)) return false;
    isPE = scanner->FileInfo.IsPE != 0;
    isPE64 = scanner->FileInfo.IsPE64 != 0;
    isDLL = scanner->FileInfo.IsDLL != 0;
    return true;
  }
  int32_t CheckResult(const std::string& name) override {
    // A thread without the known-files check knows no file.
    TFileSignCheck* check = Ctx().FileSignCheck;
    return check ? check->CheckFile(name, true) : -1;
  }
};

bool HasWildcard(const std::string& name) {
  // "\\?\" opens a long path and is no wildcard.
  const size_t from = name.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
  return name.find_first_of("*?", from) != std::string::npos;
}

void OpenInBrowser(const std::string& url, const char* noAddressLine) {
  if (url.empty()) {
    AddToLog(noAddressLine, 1);
    return;
  }
  // Not by the shell's verb in this process: the user's own classes may name any program for it.
  OpenDocumentForTechnician(url, "open");
}

}  // namespace

TFileFactsSource& PlatformFileFacts() {
  static PlatformSource source;
  return source;
}

bool FindFileExists(const std::string& fileName, TSearchRec& rec) {
  if (fileName.empty() || HasWildcard(fileName)) return false;
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW(WidePath(fileName).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  rec.Name = NameFromWide(fd.cFileName);
  rec.Attr = fd.dwFileAttributes;
  rec.Size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  rec.CreationTime = FileTimeToU64(fd.ftCreationTime);
  rec.LastAccessTime = FileTimeToU64(fd.ftLastAccessTime);
  rec.LastWriteTime = FileTimeToU64(fd.ftLastWriteTime);
  return true;
}

std::string GetAttrLetters(const std::string& fileName) {
  TSearchRec rec;
  return FindFileExists(fileName, rec) ? AttrLetters(rec.Attr) : std::string();
}

std::string FileInfoHtml(const std::string& fileName, const std::string& separator) {
  return FileInfoHtml(PlatformFileFacts(), fileName, separator);
}

std::string FileInfoXmlAttrs(const std::string& fileName, bool withCheckResult) {
  return FileInfoXmlAttrs(PlatformFileFacts(), fileName, withCheckResult);
}

void WebSearchYandex(const std::string& fileName) { OpenInBrowser(WebSearchYandexUrl(fileName), "$YTK3734"); }
void WebSearchGoogle(const std::string& fileName) { OpenInBrowser(WebSearchGoogleUrl(fileName), "$YTK3734"); }
void WebSearchRambler(const std::string& fileName) { OpenInBrowser(WebSearchRamblerUrl(fileName), "$YTK3734"); }

void OpenVyxWhitelistPage(const std::string& fileName) {
  const std::string md5 = GetFileMD5(fileName);
  if (md5.size() <= 10) return;
  OpenInBrowser(VyxWhitelistPageUrl(md5, LanguageCode), "$YTK3735");
}

}  // namespace ytk
