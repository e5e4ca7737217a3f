// The facts of a file for the reports (HTML cell text, XML attributes) and the web links that
// look a file up. Here, not with the report texts in core, because the facts include the
// known-files check and the file scanner of the engine.
#pragma once

#include <cstdint>
#include <string>

#include "core/files/qFileSearch.h"

namespace ytk {

// Process-wide, set from the start-up parameters "SHA1" and "SignCheck"; off at start.
extern bool SHA1Mode;       // FileInfoXmlAttrs adds the SHA-1 digest
extern bool SignCheckMode;  // FileInfoXmlAttrs adds the code-signature attributes

// Addresses of the look-up services, settings of the program. The query part of each is fixed
// and appended after the address. There is no default reputation service: with an empty
// address OpenVyxWhitelistPage only logs.
extern std::string WebSearchYandexAddress;   // default "https://yandex.ru/"
extern std::string WebSearchGoogleAddress;   // default "https://www.google.com/"
extern std::string WebSearchRamblerAddress;  // default "https://nova.rambler.ru/"
extern std::string FileReputationAddress;    // default empty

// File attribute bits as the directory entry holds them.
constexpr uint32_t kFileAttrReadOnly = 0x01;
constexpr uint32_t kFileAttrHidden = 0x02;
constexpr uint32_t kFileAttrSystem = 0x04;
constexpr uint32_t kFileAttrDirectory = 0x10;
constexpr uint32_t kFileAttrArchive = 0x20;

// One directory entry.
struct TSearchRec {
  std::string Name;
  uint32_t Attr = 0;
  uint64_t Size = 0;  // both halves: files of 4 GiB and more keep their size
  uint64_t CreationTime = 0;  // FILETIME, UTC
  uint64_t LastAccessTime = 0;
  uint64_t LastWriteTime = 0;
};

// R, S, A, H for read-only, system, archive and hidden: upper case when set ("rsAh").
std::string AttrLetters(uint32_t attr);
// True when the name holds letters that only the ANSI case mapping knows (Cyrillic and other
// non-Latin letters).
bool HasNationalLetters(const std::string& name);
// The size in KiB as "0.00", with the report's decimal separator (as the windows write sizes).
std::string KilobytesText(uint64_t size);
// The decimal separator of the report's numbers: "." until the program sets the system's.
// Process-wide.
void SetReportDecimalSeparator(char separator);
char ReportDecimalSeparator();
// A local date-time in the report form "DD.MM.YYYY HH:NN:SS", rounded to the second.
std::string ReportDateTimeText(TDateTime localTime);
// The same moment as a report page shows it to its reader: the date in the form the language
// base gives ("yyyy", "mm" and "dd" between separators, such as "yyyy-mm-dd"), the time after.
// Stored forms (XML, side files) keep ReportDateTimeText; without a usable form this is it.
std::string PageDateTimeText(TDateTime localTime);

// Where the file facts come from. The platform one reads the file system, the version reader,
// the signature reader, the file scanner and the known-files check of the thread's engine
// context; tests give their own.
class TFileFactsSource {
 public:
  virtual ~TFileFactsSource() = default;
  virtual bool FindEntry(const std::string& name, TSearchRec& rec) = 0;
  virtual TDateTime LocalTime(uint64_t fileTime) = 0;
  virtual std::string MD5(const std::string& name) = 0;   // empty when unreadable
  virtual std::string SHA1(const std::string& name) = 0;  // "x" when unreadable
  // True when the file is signed and trusted; the signer's issuer and subject then.
  virtual bool TrustedSigner(const std::string& name, std::string& issuer, std::string& subject) = 0;
  // True when the file has version information; its texts in the ANSI code page.
  struct TVersionFacts {
    bool HasFixedInfo = false;
    std::string FileVersion;  // "major.minor.release.build"
    std::string CompanyName, ProductName, OriginalFilename;
  };
  virtual bool VersionFacts(const std::string& name, TVersionFacts& facts) = 0;
  // True when the file scanner read the file; its PE flags then.
  virtual bool ScanPE(const std::string& name, bool& isPE, bool& isPE64, bool& isDLL) = 0;
  // The known-files check: 0 trusted, -1 unknown.
  virtual int32_t CheckResult(const std::string& name) = 0;
};

// Windows only. The source over the real file system and the thread's engine context.
TFileFactsSource& PlatformFileFacts();
// A machine without files (the native build's): nothing is found, nothing is trusted.
TFileFactsSource& NoFileFacts();

// The file's facts as one HTML cell text: "$YTK0676" when it is not found, else size, attribute
// letters and times, the parts joined by Separator; "$YTK0306" joins when the name holds
// national letters. Machine texts in it are numbers, letters and dates only.
std::string FileInfoHtml(TFileFactsSource& source, const std::string& fileName, const std::string& separator);
// The file's facts as blank-separated XML attributes (name="value"), every text escaped.
std::string FileInfoXmlAttrs(TFileFactsSource& source, const std::string& fileName, bool withCheckResult);

// Windows only, over the platform source.
std::string FileInfoHtml(const std::string& fileName, const std::string& separator);
std::string FileInfoXmlAttrs(const std::string& fileName, bool withCheckResult);

// Windows only. True when a directory search for the name (every attribute, files and folders)
// finds an entry; the search is closed at once. A name with a wildcard finds nothing: the
// facts of another file would be reported as this one's.
bool FindFileExists(const std::string& fileName, TSearchRec& rec);
// Windows only. AttrLetters of the entry; empty when the name is not found.
std::string GetAttrLetters(const std::string& fileName);

// The addresses the links open: the service's address, its query and the URL-encoded trimmed
// name. Empty when the address is empty or not http(s), so a setting cannot make the shell
// start a program. The reputation address also needs an MD5 longer than 10 characters.
std::string WebSearchYandexUrl(const std::string& fileName);
std::string WebSearchGoogleUrl(const std::string& fileName);
std::string WebSearchRamblerUrl(const std::string& fileName);
std::string VyxWhitelistPageUrl(const std::string& md5, const std::string& languageCode);

// Windows only. Open those addresses in the default browser; a refused address is logged.
void WebSearchYandex(const std::string& fileName);
void WebSearchGoogle(const std::string& fileName);
void WebSearchRambler(const std::string& fileName);
void OpenVyxWhitelistPage(const std::string& fileName);

}  // namespace ytk
