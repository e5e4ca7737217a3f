// The cookie search: the words, the decoders and the match table, then both stores over
// fixture folders named by an in-memory registry.
#include "investigate/extensions/uCookies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "core/text/QBase64.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

// Checks the cookie search from its parts up to a full run. A search text is split into lower-case
// words, a matcher looks for them in plain and decoded text and returns the position of the word
// found, and the search applies that to two browser stores. For the full runs, registry values in
// memory name the store folders, and a file adapter maps their Windows paths onto a temporary
// directory. Both have to be in place before a search starts, and the tests then compare its
// results and log.
TEST(CookieWords, SeparatorsTrimAndCase) {
  struct Row {
    const char* text;
    std::vector<std::string> words;
  } rows[] = {
      {"Alpha; beta,GAMMA", {"alpha", "beta", "gamma"}},
      {"  one  ", {"one"}},
      {";;, ,", {}},
      {"", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(CookieSearchWords(r.text), r.words) << r.text;
}

TEST(CookieDecoders, QuotedPrintableAndUrl) {
  // Each input goes through both decoders, and neither may touch the other's escapes. "=41" is hex
  // 41, 'A'. "%u" takes up to four digits: in "%u0041b" the 'b' is a hex digit too, yet it stays
  // as text and the result is "Ab".
  struct Row {
    const char* in;
    const char* qp;
    const char* url;
  } rows[] = {
      {"pass=41", "passA", "pass=41"},
      {"x=4", "x=4", "x=4"},             // fewer than two after "=" stay as they are
      {"=zz!", " !", "=zz!"},             // not hex: a blank
      {"%70%61ss", "%70%61ss", "pass"},
      {"%u0041b", "%u0041b", "Ab"},
      {"%u41", "%u41", "A"},              // the digits there are before the end
      {"%u", "%u", "%u"},
      {"%4", "%4", "%4"},
      {"%g1x", "%g1x", " x"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DecodeQuotedPrintable(r.in), r.qp) << r.in;
    EXPECT_EQ(DecodeUrlText(r.in), r.url) << r.in;
  }
}

TEST(CookieMatchTable, EncodingsAndOptions) {
  const std::string b64 = EncodeBase64("my password here");
  TCookieOptions all;
  TCookieOptions plain;
  // Turns off the four decoders, so that just the text as it stands can match.
  plain.CodeBase64 = plain.CodeUUE = plain.CodeURL = plain.CodeQP = false;
  struct Row {
    // withCodes and plainToo say whether the word is found with the decoders on and off. One word
    // is searched, so a hit is index 0 and a miss -1. The one to three characters put before the
    // Base64 text shift its groups of four, so a decoder starting at the first character alone
    // would miss it.
    std::string text;
    bool withCodes;
    bool plainToo;
  } rows[] = {
      {"id=PassWord", true, true},
      {b64, true, false},
      {"x" + b64, true, false},
      {"xy" + b64, true, false},
      {"xyz" + b64, true, false},
      {"%70%61%73%73%77%6F%72%64", true, false},
      {"%u0050ASSWORD", true, false},
      {"pas=73word", true, false},
      {"nothing", false, false},
  };
  const std::vector<std::string> words = {"password"};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(CookieMatch(r.text, words, all), r.withCodes ? 0 : -1);
    EXPECT_EQ(CookieMatch(r.text, words, plain), r.plainToo ? 0 : -1);
  }
  // The first word found wins, in word order.
  EXPECT_EQ(CookieMatch("b a", {"z", "a", "b"}, all), 1);
  // With no words there is nothing to find, whatever the text.
  EXPECT_EQ(CookieMatch("anything", {}, all), -1);
}

// The fixture's folders: Windows paths of the code on the test's own folder.
class FolderFiles : public ICookieFiles {
 public:
  // Turns backslashes into slashes, so the Windows-style paths of the searched code open on the
  // test's platform.
  static std::filesystem::path Native(const std::string& p) {
    std::string s = p;
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }
  // Supports the mask "*.txt" and returns an empty list for any other. The error code keeps a
  // missing folder from throwing; it simply lists nothing.
  std::vector<std::string> Files(const std::string& folder, const std::string& mask) override {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Native(folder), ec))
      if (e.is_regular_file() && mask == "*.txt" && e.path().extension() == ".txt") r.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, and the tests compare results by position.
    std::sort(r.begin(), r.end());
    return r;
  }
  std::vector<std::string> Folders(const std::string& folder) override {
    // Windows folder listings include these two, so the search has to skip them itself. The sort
    // below starts after them to keep them in front.
    std::vector<std::string> r = {".", ".."};
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Native(folder), ec))
      if (e.is_directory()) r.push_back(e.path().filename().string());
    std::sort(r.begin() + 2, r.end());
    return r;
  }
  bool ReadText(const std::string& file, std::string& text) override {
    // Noted before the read, so failed attempts are recorded too.
    reads.push_back(file);
    return ytktest::ReadFileBytes(Native(file).string(), text);
  }
  std::vector<std::string> reads;
};

class CookieStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogSystem();
    // Has to come before the TRegistry below is used, or the folder values would land in the real
    // registry.
    prev = SetDefaultRegistryApi(&mem);
    root = dir.Path();
    Write("cookies/user@site[1].txt", "session\nsecret token\nsite.example/\n");
    Write("cookies/user@other[1].txt", "nothing here\n");
    // Holds the word but has another extension, so it must be neither counted nor found.
    Write("cookies/notes.dat", "secret\n");
    const std::string ff = "appdata/Mozilla/Firefox/Profiles/";
    Write(ff + "cookies.txt", "x\tTRUE\t/\tFALSE\t0\tstray\tsecret\n");  // the Profiles folder itself
    // One profile with the cases that matter: a comment that holds the word, a blank line, a value
    // readable only after Base64 decoding, and a line ending in CR LF.
    Write(ff + "ab12.default/cookies.txt",
          "# Netscape HTTP Cookie File\n"
          "#secret in a comment\n"
          "\n"
          ".site.example\tTRUE\t/\tFALSE\t1999999999\tSID\t" + EncodeBase64("a secret value") + "\n"
          ".b.example\tTRUE\t/\tFALSE\t0\tlang\ten\r\n");
    Write(ff + "zz.other/cookies.txt", ".c\tTRUE\t/\tFALSE\t0\tk\tSECRET\n");
    // A profile without a cookies.txt must add nothing to the results or the count.
    std::filesystem::create_directories(FolderFiles::Native(root + "appdata/Mozilla/Firefox/Profiles/empty"));
    TRegistry reg;
    reg.SetRootKey(kHkeyCurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true));
    reg.WriteString("Cookies", root + "cookies");
    reg.WriteString("AppData", root + "appdata");
  }
  void TearDown() override { SetDefaultRegistryApi(prev); }
  void Write(const std::string& rel, const std::string& text) {
    const std::filesystem::path p = FolderFiles::Native(root + rel);
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps the line ends as written, which the exact content checks rely on.
    std::ofstream(p, std::ios::binary) << text;
  }
  ytktest::TempDir dir;
  std::string root;
  MemRegistryApi mem;
  IRegistryApi* prev = nullptr;
  // Declared before search, whose initialiser uses it.
  FolderFiles files;
  TCookieSearch search{files};
};

TEST_F(CookieStoresTest, BothStoresFindTheWordAndLogOnlyNames) {
  search.Run("secret", TCookieOptions{});
  ASSERT_EQ(search.Results.size(), 3u);
  EXPECT_EQ(search.Results[0].Name, "user@site[1].txt");
  EXPECT_EQ(search.Results[0].Source, "Internet Explorer");
  // An Explorer hit keeps the whole file as its content, whereas a Firefox hit keeps the name and
  // value of one line.
  EXPECT_EQ(search.Results[0].Content, "session\nsecret token\nsite.example/\n");
  EXPECT_EQ(search.Results[1].Name, "SID");
  EXPECT_EQ(search.Results[1].Source, "Firefox: ab12.default");
  // The value stays encoded as stored; decoding serves the match alone.
  EXPECT_EQ(search.Results[1].Content, "SID\t" + EncodeBase64("a secret value"));
  EXPECT_EQ(search.Results[2].Source, "Firefox: zz.other");
  // Explorer counts its two .txt files. Firefox counts lines: blank, SID and lang in the first
  // profile and one in the second, 3 + 1 = 4.
  const std::vector<std::string> log = {
      "--- $YTK0057 ---",
      "Internet Explorer : user@site[1].txt",
      "$YTK0058. $YTK0865: 2",
      "--- $YTK0055 ---",
      "Firefox: ab12.default : SID",
      "Firefox: zz.other : k",
      // The blank line counts, the two comments do not, the Profiles folder is no profile.
      "$YTK0056. $YTK0865: 4",
  };
  EXPECT_EQ(search.Log, log);
  for (const std::string& l : search.Log) EXPECT_EQ(l.find("value"), std::string::npos) << "contents are never logged";
  for (const std::string& r : files.reads) EXPECT_EQ(r.find("Profiles\\\\cookies.txt"), std::string::npos) << r;
}

TEST_F(CookieStoresTest, EmptyWordsOptionsMissingValuesAndStop) {
  // Separators alone give no words, yet both stores are still walked: two headings and two count
  // lines.
  search.Run(" ; ", TCookieOptions{});
  EXPECT_TRUE(search.Results.empty());
  ASSERT_EQ(search.Log.size(), 4u) << "both count lines still written";
  EXPECT_EQ(search.Log[3], "$YTK0056. $YTK0865: 4");

  TCookieOptions noBase64;
  noBase64.CodeBase64 = false;
  // Skips the Explorer store, so the log must start with the Firefox heading. That also shows that
  // a new run clears the previous log.
  noBase64.CheckExplorer = false;
  search.Run("secret", noBase64);
  ASSERT_EQ(search.Results.size(), 1u) << "the encoded one needs Base64";
  EXPECT_EQ(search.Log.front(), "--- $YTK0055 ---");

  // Without the AppData value Firefox writes nothing at all.
  TRegistry reg;
  reg.SetRootKey(kHkeyCurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", false));
  reg.DeleteValue("AppData");
  reg.DeleteValue("Cookies");
  search.Run("secret", TCookieOptions{});
  // Without its folder value Explorer still writes its heading, but no count line.
  EXPECT_EQ(search.Log, (std::vector<std::string>{"--- $YTK0057 ---"}));

  // A stop before the first file ends the search with the count so far.
  reg.WriteString("Cookies", root + "cookies");
  search.Stopped = [] { return true; };
  search.Run("secret", TCookieOptions{});
  EXPECT_TRUE(search.Results.empty());
  // The count is 0 although two files are waiting, so the stop is asked before the first one is
  // counted. Firefox stays silent because AppData is still deleted.
  EXPECT_EQ(search.Log, (std::vector<std::string>{"--- $YTK0057 ---", "$YTK0058. $YTK0865: 0"}));
}

}  // namespace
}  // namespace ytk
