// The language sources base/lang_en.txt and base/lang_ru.txt: every key the product uses has a
// text in both, the files are well formed, and the Russian texts survive Windows-1251.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/qText.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// SourcePath puts this in place of every "/" of a relative path, so the tests can spell paths one
// way on each platform.
const char kSep = '\\';
#else
const char kSep = '/';
#endif

// Relative is written with "/" and counted from YTK_SOURCE_DIR: "base/lang_en.txt" ends in
// base\lang_en.txt on Windows.
std::string SourcePath(const std::string& relative) {
  std::string path = std::string(YTK_SOURCE_DIR) + kSep;
  for (char c : relative) path += (c == '/') ? kSep : c;
  return path;
}

// Binary mode keeps CR bytes, which ParseLangSource strips itself. A file that cannot be opened
// reads as an empty string, with no error here; for a language source the missing "kind language"
// line then fails AreWellFormed.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A plain range test is defined for the negative char values that UTF-8 bytes may have, unlike
// std::isdigit without a cast.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every "$YTK" followed by four digits in a text.
std::set<std::string> KeysIn(const std::string& text) {
  std::set<std::string> keys;
  for (size_t pos = text.find("$YTK"); pos != std::string::npos; pos = text.find("$YTK", pos + 1)) {
    // Four characters of prefix and four digits make 8. Any later match would lie still nearer the
    // end, so the search can stop.
    if (pos + 8 > text.size()) break;
    std::string num = text.substr(pos + 4, 4);
    bool ok = true;
    for (char c : num) ok = ok && IsDigit(c);
    // Only the first four characters after the prefix count, so "$YTK00125" yields 0012.
    if (ok) keys.insert(num);
  }
  return keys;
}

struct LangSource {
  std::map<std::string, std::string> texts;  // key number -> UTF-8 text
  std::vector<std::string> errors;
  bool kindLanguage = false;
};

// The manifest form: "# comment", "kind language", "date build", "t NNNN text".
LangSource ParseLangSource(const std::string& content) {
  LangSource src;
  std::istringstream in(content);
  std::string line;
  int lineNo = 0;
  std::string previous;
  while (std::getline(in, line)) {
    ++lineNo;
    // getline leaves the CR of a CR LF file, which would otherwise become part of the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string where = "line " + std::to_string(lineNo) + ": ";
    if (line.empty() || line[0] == '#') continue;
    if (line == "kind language") {
      src.kindLanguage = true;
      continue;
    }
    if (line.rfind("date ", 0) == 0) continue;
    // The length test comes first, so the fixed indexes up to 6 are in range. The shortest line
    // accepted has 8 characters, such as "t 0001 A".
    if (line.size() < 8 || line[0] != 't' || line[1] != ' ' || line[6] != ' ' || !IsDigit(line[2]) ||
        !IsDigit(line[3]) || !IsDigit(line[4]) || !IsDigit(line[5])) {
      src.errors.push_back(where + "malformed: " + line);
      continue;
    }
    std::string num = line.substr(2, 4);
    std::string text = line.substr(7);
    if (text.empty()) src.errors.push_back(where + "empty text for " + num);
    if (!KeysIn(text).empty()) src.errors.push_back(where + "text of " + num + " holds a key");
    if (src.texts.count(num) != 0) src.errors.push_back(where + "number twice: " + num);
    // Comparing strings gives numeric order because each number has exactly four digits. An equal
    // number fails here too, so a duplicate adds two errors.
    if (!previous.empty() && num <= previous) src.errors.push_back(where + "out of order: " + num);
    previous = num;
    src.texts[num] = text;
  }
  return src;
}

// Keys the product uses outside the language sources and the tests.
std::set<std::string> KeysUsedInTree() {
  std::set<std::string> keys;
  for (const char* dir : {"src", "base", "tools"}) {
    fs::path root = SourcePath(dir);
    // With the error code overloads a folder that is missing or cannot be listed ends the loop
    // instead of throwing.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string name = it->path().filename().string();
      // Keys that appear only in language or glossary files do not count as used.
      if (name.rfind("lang_", 0) == 0 || name.rfind("glossary_", 0) == 0) continue;
      for (const std::string& k : KeysIn(ReadAll(it->path()))) keys.insert(k);
    }
  }
  return keys;
}

class LangSources : public ::testing::Test {
 protected:
  // Both sources are parsed once for the whole suite and shared by its tests, which only read
  // them.
  static void SetUpTestSuite() {
    en = new LangSource(ParseLangSource(ReadAll(SourcePath("base/lang_en.txt"))));
    ru = new LangSource(ParseLangSource(ReadAll(SourcePath("base/lang_ru.txt"))));
  }
  static void TearDownTestSuite() {
    delete en;
    delete ru;
  }
  static LangSource* en;
  static LangSource* ru;
};
LangSource* LangSources::en = nullptr;
LangSource* LangSources::ru = nullptr;

TEST(LangSourceParser, CatchesEachFault) {
  struct Case {
    const char* content;
    size_t errors;
  } cases[] = {
      {"kind language\ndate build\nt 0001 One\nt 0002 Two\n", 0},
      {"t 0001 One\nt 0001 Again\n", 2},        // number twice, hence also not ascending
      {"t 001 Short\nt 00a1 Letter\n", 2},      // malformed numbers
      {"t 0001\n", 1},                          // no text
      {"t 0003 See $YTK0004 first\n", 1},       // a key inside a text
      {"t 0002 Two\nt 0001 One\n", 1},          // not sorted
      {"x 0001 One\n", 1},                      // unknown line
  };
  // Only the number of errors is compared, so a line that gains a further message in the parser
  // needs its expected count changed here.
  for (const Case& c : cases) {
    LangSource src = ParseLangSource(c.content);
    EXPECT_EQ(src.errors.size(), c.errors) << c.content;
  }
  EXPECT_TRUE(ParseLangSource("kind language\n").kindLanguage);
}

TEST_F(LangSources, AreWellFormed) {
  EXPECT_TRUE(en->kindLanguage);
  EXPECT_TRUE(ru->kindLanguage);
  for (const std::string& e : en->errors) ADD_FAILURE() << "lang_en.txt " << e;
  for (const std::string& e : ru->errors) ADD_FAILURE() << "lang_ru.txt " << e;
  // Checking English alone is enough: HoldTheSameKeys fails if the Russian side lacks any of its
  // keys.
  EXPECT_FALSE(en->texts.empty());
}

TEST_F(LangSources, HoldTheSameKeys) {
  // Both directions are needed, since each loop finds only the keys missing from the other map.
  for (const auto& [num, text] : en->texts)
    EXPECT_TRUE(ru->texts.count(num)) << num << " has English text only: " << text;
  for (const auto& [num, text] : ru->texts)
    EXPECT_TRUE(en->texts.count(num)) << num << " has Russian text only: " << text;
}

TEST_F(LangSources, CoverEveryKeyTheProductUses) {
  std::set<std::string> used = KeysUsedInTree();
  // Without this check a wrong source folder would give an empty set and the loop below would pass
  // having compared nothing.
  EXPECT_FALSE(used.empty()) << "no keys found under " << YTK_SOURCE_DIR;
  for (const std::string& k : used) {
    EXPECT_TRUE(en->texts.count(k)) << "$YTK" << k << " has no English text";
    EXPECT_TRUE(ru->texts.count(k)) << "$YTK" << k << " has no Russian text";
  }
}

TEST_F(LangSources, SurviveWindows1251) {
  // ToAnsi turns a character the code page lacks into '?', so the round trip changes the text.
  for (const LangSource* src : {en, ru})
    for (const auto& [num, text] : src->texts)
      EXPECT_EQ(ytk::AnsiToUtf8(ytk::ToAnsi(text)), text) << (src == en ? "en " : "ru ") << num;
}

// Shows that the round trip can tell the two cases apart: Cyrillic, guillemets, the dash and the
// number sign are in the code page, while "≠" is not and comes back changed.
TEST(LangRoundTrip, FlagsACharacterOutside1251) {
  EXPECT_EQ(ytk::AnsiToUtf8(ytk::ToAnsi("Файл «a» — №1")), "Файл «a» — №1");
  EXPECT_NE(ytk::AnsiToUtf8(ytk::ToAnsi("x ≠ y")), "x ≠ y");
}

}  // namespace
