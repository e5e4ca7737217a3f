// File facts for the reports and the look-up addresses.
#include "engine/report/qReportFileFacts.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/system/qPathHelpers.h"
#include "core/report/qReportHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/runtime/qTranslate.h"
#include "core/text/qText.h"

namespace ytk {

bool SHA1Mode = false;
bool SignCheckMode = false;

std::string WebSearchYandexAddress = "https://yandex.ru/";
std::string WebSearchGoogleAddress = "https://www.google.com/";
std::string WebSearchRamblerAddress = "https://nova.rambler.ru/";
std::string FileReputationAddress;

namespace {

void AddAttr(std::string& out, const char* name, const std::string& value) {
  if (!out.empty()) out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// 1899-12-30, day 0 of the date-time, counted from 1970-01-01.
constexpr int64_t kDateTimeEpochDays = -25569;

std::string WebSearchUrl(const std::string& address, const char* query, const std::string& fileName) {
  if (!StartsText("http://", address) && !StartsText("https://", address)) return {};
  return address + query + UrlEncode(Trim(fileName));
}

}  // namespace

std::string AttrLetters(uint32_t attr) {
  std::string s;
  s += (attr & kFileAttrReadOnly) ? 'R' : 'r';
  s += (attr & kFileAttrSystem) ? 'S' : 's';
  s += (attr & kFileAttrArchive) ? 'A' : 'a';
  s += (attr & kFileAttrHidden) ? 'H' : 'h';
  return s;
}

bool HasNationalLetters(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x80) continue;
    if (AnsiUpperChar(c) != c || AnsiLowerChar(c) != c) return true;
  }
  return false;
}

namespace {
std::atomic<char> g_decimalSeparator{'.'};
}  // namespace

void SetReportDecimalSeparator(char separator) { g_decimalSeparator = separator ? separator : '.'; }
char ReportDecimalSeparator() { return g_decimalSeparator; }

std::string KilobytesText(uint64_t size) {
  // Whole and hundredths apart, rounded half up: no floating point, no overflow for any size.
  uint64_t whole = size / 1024;
  uint64_t hundredths = ((size % 1024) * 100 + 512) / 1024;
  if (hundredths == 100) {
    ++whole;
    hundredths = 0;
  }
  return std::to_string(whole) + ReportDecimalSeparator() + (hundredths < 10 ? "0" : "") + std::to_string(hundredths);
}

namespace {

struct TCivilMoment {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

TCivilMoment CivilMoment(TDateTime localTime) {
  TCivilMoment c;
  // Milliseconds first, as the date-time decoding does, so 10:20:29.9999 reads 10:20:30.
  const double totalMs = std::floor(localTime * 86400000.0 + 0.5);
  if (!std::isfinite(totalMs) || std::fabs(totalMs) > 1e17) return c;
  int64_t ms = static_cast<int64_t>(totalMs);
  int64_t days = ms / 86400000;
  int64_t msOfDay = ms % 86400000;
  if (msOfDay < 0) {
    msOfDay += 86400000;
    --days;
  }
  CivilFromDays(days + kDateTimeEpochDays, c.year, c.month, c.day);
  const int64_t secs = msOfDay / 1000;
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  return c;
}

// The date by a form of the language base; empty when the form is not one: each of "yyyy",
// "mm", "dd" once, with only separators between them (a missing text shows its key).
std::string DateByForm(const std::string& form, const TCivilMoment& c) {
  std::string out;
  int seen = 0;
  char buf[8];
  for (size_t i = 0; i < form.size();) {
    if (form.compare(i, 4, "yyyy") == 0 && !(seen & 1)) {
      std::snprintf(buf, sizeof buf, "%04d", c.year);
      out += buf, seen |= 1, i += 4;
    } else if (form.compare(i, 2, "mm") == 0 && !(seen & 2)) {
      std::snprintf(buf, sizeof buf, "%02d", c.month);
      out += buf, seen |= 2, i += 2;
    } else if (form.compare(i, 2, "dd") == 0 && !(seen & 4)) {
      std::snprintf(buf, sizeof buf, "%02d", c.day);
      out += buf, seen |= 4, i += 2;
    } else if (std::string_view(" ./-").find(form[i]) != std::string_view::npos) {
      out += form[i++];
    } else {
      return {};
    }
  }
  return seen == 7 ? out : std::string();
}

}  // namespace

std::string ReportDateTimeText(TDateTime localTime) {
  const TCivilMoment c = CivilMoment(localTime);
  return FormatReportDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::string PageDateTimeText(TDateTime localTime) {
  const TCivilMoment c = CivilMoment(localTime);
  const std::string date = DateByForm(TranslateStr("$YTK8354"), c);
  if (date.empty()) return FormatReportDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d:%02d", c.hour, c.minute, c.second);
  return date + time;
}

namespace {

class TNoFileFacts final : public TFileFactsSource {
 public:
  bool FindEntry(const std::string&, TSearchRec&) override { return false; }
  TDateTime LocalTime(uint64_t) override { return 0; }
  std::string MD5(const std::string&) override { return {}; }
  std::string SHA1(const std::string&) override { return "x"; }
  bool TrustedSigner(const std::string&, std::string&, std::string&) override { return false; }
  bool VersionFacts(const std::string&, TVersionFacts&) override { return false; }
  bool ScanPE(const std::string&, bool&, bool&, bool&) override { return false; }
  int32_t CheckResult(const std::string&) override { return -1; }
};

}  // namespace

TFileFactsSource& NoFileFacts() {
  static TNoFileFacts none;
  return none;
}

std::string FileInfoHtml(TFileFactsSource& source, const std::string& fileName, const std::string& separator) {
  std::string result;
  TSearchRec rec;
  if (!source.FindEntry(fileName, rec)) {
    result = "$YTK0676";
  } else {
    std::string sizePart = KilobytesText(rec.Size) + " $YTK1191";
    AppendToDelimitedList(sizePart, AttrLetters(rec.Attr), ", ");
    AppendToDelimitedList(result, sizePart, separator);
    AppendToDelimitedList(result, "$YTK1015: " + PageDateTimeText(source.LocalTime(rec.CreationTime)), separator);
    AppendToDelimitedList(result, "$YTK0295: " + PageDateTimeText(source.LocalTime(rec.LastWriteTime)), separator);
  }
  if (HasNationalLetters(fileName)) AppendToDelimitedList(result, "$YTK0306", separator);
  return result;
}

std::string FileInfoXmlAttrs(TFileFactsSource& source, const std::string& fileName, bool withCheckResult) {
  const std::string name = Trim(fileName);
  if (name.empty()) return {};
  std::string out;
  TSearchRec rec;
  const bool found = source.FindEntry(name, rec);
  if (found) {
    if (withCheckResult) AddAttr(out, "CheckResult", std::to_string(source.CheckResult(name)));
    AddAttr(out, "Size", std::to_string(rec.Size));
    AddAttr(out, "Attr", AttrLetters(rec.Attr));
    AddAttr(out, "CreateDate", ReportDateTimeText(source.LocalTime(rec.CreationTime)));
    AddAttr(out, "ChangeDate", ReportDateTimeText(source.LocalTime(rec.LastWriteTime)));
    AddAttr(out, "MD5", source.MD5(name));
    if (SHA1Mode) AddAttr(out, "SHA1", source.SHA1(name));
    std::string issuer, subject;
    if (SignCheckMode && source.TrustedSigner(name, issuer, subject)) {
      AddAttr(out, "Signed", "1");
      AddAttr(out, "SignN", XmlEscape(issuer));
      AddAttr(out, "SignS", XmlEscape(subject));
    }
    TFileFactsSource::TVersionFacts ver;
    if (source.VersionFacts(name, ver)) {
      if (!ver.CompanyName.empty()) AddAttr(out, "Vendor", XmlEscape(ver.CompanyName));
      if (!ver.ProductName.empty()) AddAttr(out, "Product", XmlEscape(ver.ProductName));
      if (!ver.OriginalFilename.empty()) AddAttr(out, "OFN", XmlEscape(ver.OriginalFilename));
      if (ver.HasFixedInfo) AddAttr(out, "Ver", ver.FileVersion);
    }
  }
  if (HasNationalLetters(name)) AddAttr(out, "NationalName", "Y");
  if (found) {
    bool isPE = false, isPE64 = false, isDLL = false;
    if (source.ScanPE(name, isPE, isPE64, isDLL) && isPE) {
      AddAttr(out, "IsPE", "1");
      if (isPE64) AddAttr(out, "IsPE64", "1");
      if (isDLL) AddAttr(out, "IsDLL", "1");
    }
  }
  return out;
}

std::string WebSearchYandexUrl(const std::string& fileName) {
  return WebSearchUrl(WebSearchYandexAddress, "yandsearch?stype=&nl=0&text=", fileName);
}

std::string WebSearchGoogleUrl(const std::string& fileName) {
  return WebSearchUrl(WebSearchGoogleAddress, "search?hl=ru&q=", fileName);
}

std::string WebSearchRamblerUrl(const std::string& fileName) {
  return WebSearchUrl(WebSearchRamblerAddress, "srch?words=", fileName);
}

std::string VyxWhitelistPageUrl(const std::string& md5, const std::string& languageCode) {
  if (md5.size() <= 10) return {};
  if (!StartsText("http://", FileReputationAddress) && !StartsText("https://", FileReputationAddress)) return {};
  return FileReputationAddress + "application?MD5=" + UrlEncode(md5) + "&Lang=" + UrlEncode(languageCode);
}

}  // namespace ytk
