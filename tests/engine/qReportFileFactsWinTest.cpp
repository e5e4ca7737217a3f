// Golden file facts of the checked-in fixtures (make-verfix.sh) through the platform readers:
// directory entries, the version reader, the file scanner and the thread's known-files check.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "core/files/qFileVersionInfo.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/report/qReportFileFacts.h"

namespace ytk {
namespace {

constexpr char kExeMD5[] = "663ED8B5CABFEFCBCA44749CED0AFA43";
constexpr char kExeSHA1[] = "2FBA18EF0A2B9005C80A459D565098AB9B54748E";
constexpr char kDllMD5[] = "47D8236C5C6BCD18E8B1DECC8D905B94";

SYSTEMTIME Local(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  return st;
}

// Sets the times from local wall-clock values, so the expected texts hold in any time zone.
bool SetLocalTimes(const std::string& path, const SYSTEMTIME& created, const SYSTEMTIME& written) {
  FILETIME lc, lw, c, w;
  if (!SystemTimeToFileTime(&created, &lc) || !SystemTimeToFileTime(&written, &lw) ||
      !LocalFileTimeToFileTime(&lc, &c) || !LocalFileTimeToFileTime(&lw, &w)) {
    return false;
  }
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = SetFileTime(h, &c, nullptr, &w) != 0;
  CloseHandle(h);
  return ok;
}

// A fixture copied under Name with fixed times and only the archive attribute. Both times are
// the same: Wine keeps no creation time of its own on a Linux file system (it answers the last
// change), and the native tests pin which time goes where.
std::string PlaceFixture(const ytktest::TempDir& dir, const char* fixture, const std::string& name) {
  const std::string path = dir.File(name);
  EXPECT_TRUE(CopyFileA(ytktest::DataFile(YTK_TEST_DATA, fixture).c_str(), path.c_str(), FALSE));
  EXPECT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(SetLocalTimes(path, Local(2014, 3, 6, 11, 21, 31), Local(2014, 3, 6, 11, 21, 31)));
  return path;
}

const std::string kDates = "CreateDate=\"06.03.2014 11:21:31\" ChangeDate=\"06.03.2014 11:21:31\"";

TEST(FileFactsWin, ExecutableWithVersionResource) {
  ytktest::TempDir dir;
  const std::string exe = PlaceFixture(dir, "verfix.exe", "verfix.exe");
  const std::string golden = "Size=\"4608\" Attr=\"rsAh\" " + kDates + " MD5=\"" + kExeMD5 +
                             "\" Vendor=\"Fixture &amp; &lt;Sons&gt; &quot;Ltd&quot;\" "
                             "Product=\"Ytk &apos;test&apos; product\" OFN=\"verfix.exe\" Ver=\"4.43.2.1017\" "
                             "IsPE=\"1\" IsPE64=\"1\"";
  EXPECT_EQ(FileInfoXmlAttrs(exe, false), golden);
  EXPECT_EQ(FileInfoXmlAttrs("  " + exe + " ", false), golden);
  EXPECT_EQ(FileInfoHtml(exe, ", "),
            "4.50 $YTK1191, rsAh, $YTK1015: 06.03.2014 11:21:31, $YTK0295: 06.03.2014 11:21:31");

  // A thread without the known-files check knows no file; with one, its answer is written.
  ASSERT_EQ(Ctx().FileSignCheck, nullptr);
  EXPECT_EQ(FileInfoXmlAttrs(exe, true), "CheckResult=\"-1\" " + golden);
  TFileSignCheck check(dir.Path());
  check.SetCheckFlags(kCheckOnCheckFileFirst);
  check.OnCheckFile = [&](const std::string& name, int32_t& result) {
    if (SameText(name, exe)) result = 0;
  };
  Ctx().FileSignCheck = &check;
  EXPECT_EQ(FileInfoXmlAttrs(exe, true), "CheckResult=\"0\" " + golden);
  Ctx().FileSignCheck = nullptr;

  // An unsigned file gets the digest but no signature attributes.
  SHA1Mode = SignCheckMode = true;
  const std::string withSha1 = FileInfoXmlAttrs(exe, false);
  SHA1Mode = SignCheckMode = false;
  EXPECT_NE(withSha1.find(std::string("MD5=\"") + kExeMD5 + "\" SHA1=\"" + kExeSHA1 + "\" Vendor="),
            std::string::npos)
      << withSha1;
  EXPECT_EQ(withSha1.find("Signed="), std::string::npos);

  SetFileAttributesA(exe.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetAttrLetters(exe), "RsAh");
  SetFileAttributesA(exe.c_str(), FILE_ATTRIBUTE_ARCHIVE);
}

TEST(FileFactsWin, DllWithoutVersionResource) {
  ytktest::TempDir dir;
  const std::string dll = PlaceFixture(dir, "plain.dll", "plain.dll");
  EXPECT_EQ(FileInfoXmlAttrs(dll, false), "Size=\"4096\" Attr=\"rsAh\" " + kDates + " MD5=\"" + kDllMD5 +
                                              "\" IsPE=\"1\" IsPE64=\"1\" IsDLL=\"1\"");
  TFileVersionInfo info;
  EXPECT_FALSE(ReadFileVersionInfo(dll, info));
}

TEST(FileFactsWin, MissingFileAndNationalName) {
  ytktest::TempDir dir;
  EXPECT_EQ(FileInfoXmlAttrs(dir.File("missing.exe"), true), "");
  EXPECT_EQ(FileInfoHtml(dir.File("missing.exe"), ", "), "$YTK0676");
  EXPECT_EQ(GetAttrLetters(dir.File("missing.exe")), "");
  EXPECT_EQ(FileInfoXmlAttrs("", true), "");

  const std::string national = PlaceFixture(dir, "plain.dll", ToAnsi("Файл.dll"));
  EXPECT_EQ(FileInfoXmlAttrs(national, false), "Size=\"4096\" Attr=\"rsAh\" " + kDates + " MD5=\"" + kDllMD5 +
                                                   "\" NationalName=\"Y\" IsPE=\"1\" IsPE64=\"1\" IsDLL=\"1\"");
  EXPECT_EQ(FileInfoHtml(national, "<br>"),
            "4.00 $YTK1191, rsAh<br>$YTK1015: 06.03.2014 11:21:31<br>$YTK0295: 06.03.2014 11:21:31<br>$YTK0306");
  EXPECT_EQ(FileInfoXmlAttrs(dir.File(ToAnsi("Нет.dll")), false), "NationalName=\"Y\"");
}

TEST(FileFactsWin, FindFileExistsTakesFoldersButNoWildcards) {
  ytktest::TempDir dir;
  PlaceFixture(dir, "plain.dll", "plain.dll");
  TSearchRec rec;
  EXPECT_TRUE(FindFileExists(dir.File("plain.dll"), rec));
  EXPECT_EQ(rec.Name, "plain.dll");
  EXPECT_EQ(rec.Size, 4096u);

  std::string folder = dir.Path();
  folder.pop_back();  // a folder is found by its name, not with the trailing separator
  rec = TSearchRec{};
  EXPECT_TRUE(FindFileExists(folder, rec));
  EXPECT_NE(rec.Attr & kFileAttrDirectory, 0u);

  // The pattern would find plain.dll and report its facts for a file that does not exist.
  for (const char* pattern : {"*.dll", "plai?.dll", "*"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(FindFileExists(dir.File(pattern), rec));
    EXPECT_EQ(FileInfoXmlAttrs(dir.File(pattern), false), "");
  }
  EXPECT_TRUE(FindFileExists("\\\\?\\" + dir.File("plain.dll"), rec));
}

TEST(FileFactsWin, SizeOfFilesPast4GiB) {
  ytktest::TempDir dir;
  const std::string path = dir.File("big.bin");
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = (5ll << 30) + 512;  // sparse on the test machine's file system
  const bool sized = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  if (!sized) GTEST_SKIP() << "no room for a 5 GiB file here";
  TSearchRec rec;
  ASSERT_TRUE(FindFileExists(path, rec));
  EXPECT_EQ(rec.Size, (5ull << 30) + 512);
  EXPECT_EQ(FileInfoHtml(path, ", ").substr(0, 22), "5242880.50 $YTK1191, r");
}

// A maker's name that spells out a form is shown as written, never as the name it imitates, and
// a character the page lacks is kept.
TEST(FileFactsWin, VersionTextsCarryNoLiveForm) {
  TFileVersionInfo info;
  info.Translations = {0x041904E3};
  info.StringTables.push_back(
      {"041904E3", {{u"CompanyName", u"Micr<U+006F>soft"}, {u"ProductName", u"\u014D tool"}, {u"Comments", u"a <b>"}}});
  EXPECT_EQ(VersionStringValue(info, "CompanyName"), "Micr<U+003C>U+006F>soft");
  EXPECT_EQ(VersionStringValue(info, "ProductName"), "<U+014D> tool");
  EXPECT_EQ(VersionStringValue(info, "Comments"), "a <b>") << "a '<' that starts no form stays";
}

TEST(FileFactsWin, VersionReaderGivesAnsiTexts) {
  TFileVersionInfo info;
  ASSERT_TRUE(ReadFileVersionInfo(ytktest::DataFile(YTK_TEST_DATA, "verfix.exe"), info));
  EXPECT_EQ(VersionStringValue(info, "CompanyName"), "Fixture & <Sons> \"Ltd\"");
  EXPECT_EQ(VersionStringValue(info, "FileDescription"), "Version fixture");
  EXPECT_EQ(VersionStringValue(info, "Comments"), "");
  EXPECT_EQ(FileVersionText(info), "4.43.2.1017");
  EXPECT_FALSE(ReadFileVersionInfo(ytktest::DataFile(YTK_TEST_DATA, "missing.exe"), info));
}

}  // namespace
}  // namespace ytk
