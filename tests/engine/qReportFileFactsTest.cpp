// File facts for the reports over a fake source: attribute letters, sizes and dates, the order
// and conditions of the XML attributes with each setting, escaping, and the look-up addresses.
#include "engine/report/qReportFileFacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/report/qReportHelpers.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

// 2014-03-05 10:20:30 and 2014-03-06 11:21:31 as date-times.
constexpr double kCreated = 41703.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0;
// A TDateTime counts days from 30.12.1899 with the time of day as a fraction: 41704 is 6 March
// 2014, and 11:21:31 is 40891 s, or about 0.473275 of a day. Such fractions are rarely exact in a
// double, so the formatter has to round.
constexpr double kWritten = 41704.0 + (11 * 3600 + 21 * 60 + 31) / 86400.0;

// Stands in for the disk and the platform readers. Each answer comes from a field that a test sets
// before the call, whatever path is passed, so a result that changes with the name comes from the
// code under test.
class FakeSource : public TFileFactsSource {
 public:
  bool found = true;
  // 1536 bytes gives "1.50" kilobytes and the two attribute bits give "RsAh". The file times 1 and
  // 2 are mere tokens, which LocalTime turns into kCreated and kWritten, so swapped times would
  // show in the texts.
  TSearchRec rec{"f.exe", kFileAttrArchive | kFileAttrReadOnly, 1536, 1, 0, 2};
  bool signedTrusted = false;
  std::string issuer = "CN=Issuer", subject = "CN=Subject";
  bool hasVersion = false;
  TVersionFacts ver;
  bool scanned = true, isPE = false, isPE64 = false, isDLL = false;
  int32_t check = -1;
  std::vector<std::string> asked;  // every name FindEntry was given

  bool FindEntry(const std::string& name, TSearchRec& r) override {
    asked.push_back(name);
    // On a miss the caller's record stays as it was, so facts read from it without checking the
    // result would be wrong.
    if (found) r = rec;
    return found;
  }
  // The fake's file times are 1 (creation) and 2 (last write).
  TDateTime LocalTime(uint64_t fileTime) override { return fileTime == 1 ? kCreated : kWritten; }
  std::string MD5(const std::string&) override { return "0123456789ABCDEF0123456789ABCDEF"; }
  std::string SHA1(const std::string&) override { return "SHA"; }
  // The names are filled in even when the answer is false. A caller that wrote them without
  // looking at the result would fail the "not trusted" row.
  bool TrustedSigner(const std::string&, std::string& i, std::string& s) override {
    i = issuer;
    s = subject;
    return signedTrusted;
  }
  // Fills the facts whatever it returns, so the "version reader says no" row proves that the
  // result decides, not the texts.
  bool VersionFacts(const std::string&, TVersionFacts& f) override {
    f = ver;
    return hasVersion;
  }
  // The flags are set even for a failed scan, and isPE64 or isDLL may be set without isPE. The
  // rows use both to check that the attributes depend on the result first and on pe next.
  bool ScanPE(const std::string&, bool& pe, bool& pe64, bool& dll) override {
    pe = isPE;
    pe64 = isPE64;
    dll = isDLL;
    return scanned;
  }
  int32_t CheckResult(const std::string&) override { return check; }
};

// The attributes of the default fake file with the three settings off. CheckResult goes before
// this text and the optional attributes follow it, each with its own leading space, so the
// constant must not end in one.
const std::string kBaseAttrs =
    "Size=\"1536\" Attr=\"RsAh\" CreateDate=\"05.03.2014 10:20:30\" ChangeDate=\"06.03.2014 11:21:31\" "
    "MD5=\"0123456789ABCDEF0123456789ABCDEF\"";

// The four positions are fixed: a set bit makes its letter upper case and a clear one leaves it
// lower case. Read-only with hidden therefore gives "RsaH", not a shorter "RH".
TEST(AttrLetters, OrderIsReadOnlySystemArchiveHidden) {
  struct Row {
    uint32_t attr;
    const char* letters;
  } rows[] = {
      {kFileAttrReadOnly | kFileAttrHidden, "RsaH"},
      {kFileAttrArchive, "rsAh"},
      {0, "rsah"},
      {kFileAttrReadOnly | kFileAttrSystem | kFileAttrArchive | kFileAttrHidden, "RSAH"},
      {kFileAttrDirectory | 0x80, "rsah"},  // other bits have no letter
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.letters);
    EXPECT_EQ(AttrLetters(r.attr), r.letters);
  }
}

TEST(HasNationalLetters, OnlyLettersTheAnsiCaseMappingKnows) {
  EXPECT_TRUE(HasNationalLetters(ToAnsi("C:\\Файл.exe")));
  EXPECT_TRUE(HasNationalLetters(ToAnsi("ФАЙЛ.EXE")));  // upper case only still counts
  // In the Cyrillic ANSI page this letter lies at B8, apart from the block C0 to FF that holds the
  // rest of the alphabet, so a plain range check would miss it.
  EXPECT_TRUE(HasNationalLetters(ToAnsi("ё")));
  EXPECT_FALSE(HasNationalLetters("C:\\Program Files\\a.exe"));
  EXPECT_FALSE(HasNationalLetters(ToAnsi("№ «1» — 2")));  // 8-bit, but no letters
  EXPECT_FALSE(HasNationalLetters(""));
}

// The size is divided by 1024 and rounded to two decimals: 5 bytes is 0.00488 and gives "0.00",
// while 6 bytes is 0.00586 and gives "0.01". The largest 64-bit size falls just short of 2^54
// kilobytes and rounds up to it.
TEST(KilobytesText, TwoDecimalsRoundedWithAPoint) {
  struct Row {
    uint64_t size;
    const char* text;
  } rows[] = {
      {0, "0.00"},      {5, "0.00"},         {6, "0.01"},
      {1023, "1.00"},   {1024, "1.00"},      {1536, "1.50"},
      {1029, "1.00"},   {1030, "1.01"},      {5ull << 30, "5242880.00"},  // 5 GiB: no 32-bit wrap
      {~0ull, "18014398509481984.00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    EXPECT_EQ(KilobytesText(r.size), r.text);
  }
  // A system that writes a decimal comma (Russian) gets it on the page too, as in its windows.
  SetReportDecimalSeparator(',');
  EXPECT_EQ(KilobytesText(849306), "829,40");
  // The separator outlasts the call, so it must go back to a point before the tests that expect
  // "1.50".
  SetReportDecimalSeparator('.');
  EXPECT_EQ(KilobytesText(849306), "829.40");
}

TEST(ReportDateTimeText, DecodesToTheSecond) {
  EXPECT_EQ(ReportDateTimeText(kCreated), "05.03.2014 10:20:30");
  EXPECT_EQ(ReportDateTimeText(kCreated - 1e-9), "05.03.2014 10:20:30");  // a hair below rounds up
  // This is 0.2 ms before midnight. Rounding has to carry into the date as well, giving 5 March at
  // 00:00:00 and not 4 March with an hour of 24.
  EXPECT_EQ(ReportDateTimeText(41703.0 - 0.2 / 86400000.0), "05.03.2014 00:00:00");
  EXPECT_EQ(ReportDateTimeText(0), "30.12.1899 00:00:00");
  // 1900 was not a leap year, so day 60 is 28 February and day 61 is 1 March, with no 29 February
  // between them.
  EXPECT_EQ(ReportDateTimeText(60.0), "28.02.1900 00:00:00");
  EXPECT_EQ(ReportDateTimeText(61.0), "01.03.1900 00:00:00");
  // The value lies 0.864 s before midnight, so it stays in the last second of year 9999 and does
  // not spill into a five-digit year.
  EXPECT_EQ(ReportDateTimeText(2958465.99999), "31.12.9999 23:59:59");
}

// The date form of the language base, the one text the page-date test's dictionary knows.
class RffDateFormDictionary final : public TTranslateIntf {
 public:
  explicit RffDateFormDictionary(std::string form) : form_(std::move(form)) {}
  // Other keys come back unchanged, which is why the expected page texts below still hold keys
  // such as $YTK1191.
  std::string TranslateText(const std::string& text) override { return text == "$YTK8354" ? form_ : text; }

 private:
  std::string form_;
};

// A page shows dates in its language's form; the stored forms (XML, side files) keep theirs, and
// a form that is not one (a missing text shows its key) leaves the stored form.
TEST(PageDateTimeText, FollowsTheLanguagesFormAndKeepsTheStoredOne) {
  // A usable form names year, month and day once each. "yyyy-mm" lacks the day and "yyyy-mm-dd-dd"
  // repeats it, so both fall back to the stored form, as do the bare key and the empty text.
  struct Row {
    const char* form;
    const char* text;
  } rows[] = {
      {"yyyy-mm-dd", "2014-03-05 10:20:30"}, {"dd.mm.yyyy", "05.03.2014 10:20:30"},
      {"mm/dd/yyyy", "03/05/2014 10:20:30"}, {"$YTK8354", "05.03.2014 10:20:30"},
      {"yyyy-mm", "05.03.2014 10:20:30"},    {"yyyy-mm-dd-dd", "05.03.2014 10:20:30"},
      {"", "05.03.2014 10:20:30"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.form);
    RffDateFormDictionary d(r.form);
    ThreadCtx().Translate = &d;
    EXPECT_EQ(PageDateTimeText(kCreated), r.text);
    EXPECT_EQ(ReportDateTimeText(kCreated), "05.03.2014 10:20:30") << "the stored form does not change";
    // The thread context holds a plain pointer to d, which dies at the end of this pass, so it
    // must be cleared first.
    ThreadCtx().Translate = nullptr;
  }
  RffDateFormDictionary english("yyyy-mm-dd");
  ThreadCtx().Translate = &english;
  FakeSource src;
  EXPECT_EQ(FileInfoHtml(src, "C:\\f.exe", ", "),
            "1.50 $YTK1191, RsAh, $YTK1015: 2014-03-05 10:20:30, $YTK0295: 2014-03-06 11:21:31");
  // The dictionary is still set here, yet the XML keeps day, month, year.
  EXPECT_NE(FileInfoXmlAttrs(src, "C:\\f.exe", false).find("CreateDate=\"05.03.2014 10:20:30\""), std::string::npos);
  ThreadCtx().Translate = nullptr;
}

TEST(FileInfoHtml, FactsJoinedBySeparatorAndNationalMark) {
  FakeSource src;
  // The separator goes before each date and before the national mark. Size and attribute letters
  // are joined by a fixed comma and blank, whatever separator is passed.
  EXPECT_EQ(FileInfoHtml(src, "C:\\f.exe", ",<br>"),
            "1.50 $YTK1191, RsAh,<br>$YTK1015: 05.03.2014 10:20:30,<br>$YTK0295: 06.03.2014 11:21:31");
  EXPECT_EQ(FileInfoHtml(src, ToAnsi("C:\\Файл.exe"), "; "),
            "1.50 $YTK1191, RsAh; $YTK1015: 05.03.2014 10:20:30; $YTK0295: 06.03.2014 11:21:31; $YTK0306");
  // The national mark depends on the name alone, so it follows the "missing" text even when there
  // is no entry to describe.
  src.found = false;
  EXPECT_EQ(FileInfoHtml(src, "C:\\f.exe", ", "), "$YTK0676");
  EXPECT_EQ(FileInfoHtml(src, ToAnsi("C:\\Файл.exe"), ", "), "$YTK0676, $YTK0306");
}

TEST(FileInfoXmlAttrs, AttributesFollowTheSettingsAndTheFacts) {
  struct Row {
    const char* name;
    bool sha1, signCheck, base64, withCheck;
    // A plain function pointer, so the lambdas in the rows must not capture anything; they change
    // the source they are given.
    void (*setup)(FakeSource&);
    std::string expected;
  } rows[] = {
      {"plain file", false, false, false, false, [](FakeSource&) {}, kBaseAttrs},
      {"check result first", false, false, false, true, [](FakeSource& s) { s.check = 0; },
       "CheckResult=\"0\" " + kBaseAttrs},
      {"SHA1 on", true, false, false, false, [](FakeSource&) {}, kBaseAttrs + " SHA1=\"SHA\""},
      {"SignCheck on, not trusted", false, true, false, false, [](FakeSource&) {}, kBaseAttrs},
      {"SignCheck off, trusted", false, false, false, false, [](FakeSource& s) { s.signedTrusted = true; },
       kBaseAttrs},
      {"SignCheck on, trusted, hostile names", false, true, false, false,
       [](FakeSource& s) {
         s.signedTrusted = true;
         s.issuer = "CN=\"a\" <b>";
         s.subject = "O=x&y";
       },
       kBaseAttrs + " Signed=\"1\" SignN=\"CN=&quot;a&quot; &lt;b&gt;\" SignS=\"O=x&amp;y\""},
      {"version texts escaped", false, false, false, false,
       [](FakeSource& s) {
         s.hasVersion = true;
         // The length of 3 is needed to carry the zero byte, since a bare literal would end after
         // "o". That byte is first spelled <U+0000>, and then its angle brackets are escaped like
         // any others.
         s.ver = {true, "4.43.2.1017", "A \"B\" & C", "<script>'x'</script>", std::string("o\0f", 3)};
       },
       kBaseAttrs + " Vendor=\"A &quot;B&quot; &amp; C\" Product=\"&lt;script&gt;&apos;x&apos;&lt;/script&gt;\" "
                    "OFN=\"o&lt;U+0000&gt;f\" Ver=\"4.43.2.1017\""},
      {"version texts in Base64 mode", false, false, true, false,
       [](FakeSource& s) {
         s.hasVersion = true;
         // The three bytes of "a&b" encode to "YSZi", so Base64 takes the raw text, without XML
         // escaping first. Empty texts give no attribute, and the false first field suppresses Ver
         // although its text is filled.
         s.ver = {false, "0.0.0.0", "a&b", "", ""};
       },
       kBaseAttrs + " Vendor=\"YSZi\""},
      {"strings without fixed info: no Ver", false, false, false, false,
       [](FakeSource& s) {
         s.hasVersion = true;
         s.ver = {false, "0.0.0.0", "", "P", ""};
       },
       kBaseAttrs + " Product=\"P\""},
      {"version reader says no", false, false, false, false,
       [](FakeSource& s) { s.ver = {true, "1.2.3.4", "V", "P", "O"}; }, kBaseAttrs},
      {"64-bit DLL", false, false, false, false,
       [](FakeSource& s) { s.isPE = s.isPE64 = s.isDLL = true; },
       kBaseAttrs + " IsPE=\"1\" IsPE64=\"1\" IsDLL=\"1\""},
      {"32-bit exe", false, false, false, false, [](FakeSource& s) { s.isPE = true; }, kBaseAttrs + " IsPE=\"1\""},
      {"not PE: no PE flags", false, false, false, false, [](FakeSource& s) { s.isPE64 = s.isDLL = true; },
       kBaseAttrs},
      {"scan failed: no PE flags", false, false, false, false,
       [](FakeSource& s) {
         s.scanned = false;
         s.isPE = true;
       },
       kBaseAttrs},
      {"missing file: nothing, with every setting on", true, true, false, true,
       [](FakeSource& s) {
         // Without an entry even CheckResult is left out, although this row asks for it.
         s.found = false;
         s.isPE = true;
       },
       ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeSource src;
    r.setup(src);
    // The three modes are shared globals. Each row sets all of them, so none carries over from the
    // row before, and they are cleared after the loop for later tests.
    SHA1Mode = r.sha1;
    SignCheckMode = r.signCheck;
    XMLBase64Mode = r.base64;
    EXPECT_EQ(FileInfoXmlAttrs(src, "C:\\f.exe", r.withCheck), r.expected);
  }
  SHA1Mode = SignCheckMode = XMLBase64Mode = false;
}

TEST(FileInfoXmlAttrs, NameIsTrimmedAndNationalNamesAreMarked) {
  FakeSource src;
  EXPECT_EQ(FileInfoXmlAttrs(src, "  C:\\f.exe \t", false), kBaseAttrs);
  ASSERT_EQ(src.asked.size(), 1u);
  EXPECT_EQ(src.asked[0], "C:\\f.exe");

  src.asked.clear();
  // A name that is blank after trimming returns before the source is asked, and the requested
  // check result is not written either.
  EXPECT_EQ(FileInfoXmlAttrs(src, " \t ", true), "");
  EXPECT_TRUE(src.asked.empty());

  // The name itself is never written: markup in it cannot reach the report.
  for (const char* hostile : {"C:\\a\" onload=\"x.exe", "C:\\<b>&amp;'.exe", "C:\\x\r\n<y/>.exe"}) {
    SCOPED_TRACE(hostile);
    EXPECT_EQ(FileInfoXmlAttrs(src, hostile, false), kBaseAttrs);
    EXPECT_EQ(FileInfoHtml(src, hostile, ", "),
              "1.50 $YTK1191, RsAh, $YTK1015: 05.03.2014 10:20:30, $YTK0295: 06.03.2014 11:21:31");
  }

  // The Cyrillic letters are in the folder, not in the file name, so the whole path counts. The
  // mark goes after the digest and before the PE flags.
  const std::string national = ToAnsi("C:\\Папка\\f.exe");
  src.isPE = true;
  EXPECT_EQ(FileInfoXmlAttrs(src, national, false), kBaseAttrs + " NationalName=\"Y\" IsPE=\"1\"");
  src.found = false;
  EXPECT_EQ(FileInfoXmlAttrs(src, national, false), "NationalName=\"Y\"");
}

TEST(WebLinks, AddressQueryAndEncodedTrimmedName) {
  EXPECT_EQ(WebSearchYandexUrl(" a b~ "), "https://yandex.ru/yandsearch?stype=&nl=0&text=a+b%7E");
  EXPECT_EQ(WebSearchGoogleUrl("x&y=\"z\".dll"), "https://www.google.com/search?hl=ru&q=x%26y%3D%22z%22.dll");
  // The name is encoded byte by byte in the ANSI page, one escape for each Cyrillic letter, where
  // UTF-8 would give two.
  EXPECT_EQ(WebSearchRamblerUrl(ToAnsi("файл")), "https://nova.rambler.ru/srch?words=%F4%E0%E9%EB");

  const std::string saved = WebSearchGoogleAddress;
  // An address that does not begin with a web scheme gives an empty result instead of a link.
  // Plain http is accepted, as the check after the loop shows.
  for (const char* address : {"", "C:\\Windows\\System32\\calc.exe", "file:///c:/x", "javascript:alert(1)//"}) {
    SCOPED_TRACE(address);
    WebSearchGoogleAddress = address;
    EXPECT_EQ(WebSearchGoogleUrl("a"), "");
  }
  WebSearchGoogleAddress = "http://search.example/";
  EXPECT_EQ(WebSearchGoogleUrl("a"), "http://search.example/search?hl=ru&q=a");
  WebSearchGoogleAddress = saved;
}

TEST(WebLinks, ReputationPageNeedsAnAddressAndADigest) {
  const std::string md5 = "0123456789ABCDEF0123456789ABCDEF";
  ASSERT_EQ(FileReputationAddress, "");  // no service unless the settings name one
  EXPECT_EQ(VyxWhitelistPageUrl(md5, "RU"), "");
  FileReputationAddress = "https://reputation.example/";
  EXPECT_EQ(VyxWhitelistPageUrl(md5, "RU"), "https://reputation.example/application?MD5=" + md5 + "&Lang=RU");
  EXPECT_EQ(VyxWhitelistPageUrl("0123456789", "RU"), "");  // 10 characters are not a digest
  EXPECT_EQ(VyxWhitelistPageUrl("", "RU"), "");
  // Back to the default, which the assertion at the top of this test needs when the tests are
  // repeated in one process.
  FileReputationAddress = "";
}

}  // namespace
}  // namespace ytk
