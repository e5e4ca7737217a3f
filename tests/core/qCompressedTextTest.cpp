// The dictionary-compressed texts: expansion of every code, damaged texts, GUIDs and the
// compressor's round trip.
#include "core/text/qCompressedText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/text/qText.h"

namespace ytk {
namespace {

// Takes ints so that values above 0x7F need no casts in the rows, and builds the string byte by
// byte so that a 0 is kept; a string literal converted to std::string would end at its first NUL.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

// Expands from a heap block of exactly the text's size, so a read past the end trips ASan
// (a std::string would offer its terminating NUL).
std::string ExpandExact(const std::string& text) {
  // The vector holds no terminator, so a code whose arguments are missing at the end of the text
  // has no spare byte to read.
  std::vector<uint8_t> block(text.begin(), text.end());
  return ExpandCompressedText(ByteView(block.data(), block.size()));
}

// {00112233-4455-6677-8899-AABBCCDDEEFF} as Windows keeps it in memory.
const std::string kGuidBytes = Bytes({0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
// The first three groups are stored low byte first, so 33 22 11 00 reads as 00112233; the last
// eight bytes keep their order.
const char kGuidText[] = "00112233-4455-6677-8899-AABBCCDDEEFF";

// Code 1 takes a word index; code 5 takes an index, then a length. {5, 37, 3} is the first three
// letters of word 37, "Trojan", giving "Tro". A length beyond the word is cut to it: {5, 3, 200}
// gives all of "BAT".
TEST(ExpandCompressedText, ExpandsEveryCode) {
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"empty", "", ""},
      {"first word", Bytes({1, 0}), "$YTK"},
      {"word prefix", Bytes({5, 37, 3}), "Tro"},
      {"CR LF", Bytes({2, 'A'}), "\r\nA"},
      {"call brackets", Bytes({'f', 3, 'x', 4, ';'}), "f('x');"},
      {"blank word", Bytes({'a', 1, 74, '1'}), "a := 1"},
      {"path word", Bytes({1, 119}), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"},
      {"word 150", Bytes({1, 150}), "Extensions\\Approved"},
      {"product word", Bytes({1, 165}), "YTK"},
      {"quote word", Bytes({1, 180}), "','"},
      {"last word", Bytes({1, 186}), "Dropper"},
      {"prefix longer than word", Bytes({5, 3, 200}), "BAT"},
      {"prefix of nothing", Bytes({5, 0, 0, 'z'}), "z"},
      // Argument bytes are never codes themselves.
      {"argument 2 is a word index", Bytes({1, 2}), "AdvWare"},
      {"prefix arguments 1 and 2", Bytes({5, 1, 2}), "Ad"},
      {"guid", Bytes({'{', 6}) + kGuidBytes + "}", std::string("{") + kGuidText + "}"},
      {"literal bytes", Bytes({0, 7, 'a', 0x7F, 0x80, 0xC0, 0xFF}), Bytes({0, 7, 'a', 0x7F, 0x80, 0xC0, 0xFF})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ExpandExact(r.in), r.out);
  }
}

// Two outcomes are kept apart. A code whose arguments are cut off ends the expansion, and what
// came before it is returned. An index of 187 or more yields nothing, but its arguments are still
// consumed, so {5, 200, 4, 'z'} gives "z" and the 4 is not taken for a code.
TEST(ExpandCompressedText, DamagedTextStopsOrSkipsWithoutReadingPastIt) {
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"word code without index", Bytes({'a', 'b', 1}), "ab"},
      {"prefix code without length", Bytes({'a', 5, 3}), "a"},
      {"prefix code alone", Bytes({5}), ""},
      {"guid cut short", Bytes({'x', 6}) + kGuidBytes.substr(0, 5), "x"},
      {"guid one byte short", Bytes({6}) + kGuidBytes.substr(0, 15), ""},
      {"unknown word", Bytes({'x', 1, 187, 'y'}), "xy"},
      {"unknown word 255", Bytes({1, 255, 1, 0}), "$YTK"},
      {"unknown prefix word", Bytes({5, 200, 4, 'z'}), "z"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ExpandExact(r.in), r.out);
  }
}

TEST(ExpandCompressedText, WordTableHoldsExactly187Words) {
  EXPECT_EQ(kDictWordCount, 187u);
  EXPECT_EQ(DictWord(0), "$YTK");
  EXPECT_EQ(DictWord(35), "Trojan-Downloader");
  EXPECT_EQ(DictWord(99), "AddToQurantine");  // the stored spelling, scripts call it so
  // A word may be a fragment: a literal 'i' or 'I' before this one spells either form.
  EXPECT_EQ(DictWord(170), "nstall");
  EXPECT_EQ(DictWord(186), "Dropper");
  EXPECT_EQ(DictWord(187), "");
  // An index past the table also answers with an empty word, so an empty entry inside it could not
  // be told from an unknown one.
  for (size_t i = 0; i < kDictWordCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(DictWord(i).empty());
  }
}

TEST(PackedGuidToStr, WritesMemoryLayoutAsText) {
  EXPECT_EQ(PackedGuidToStr(kGuidBytes), kGuidText);
  // Only the first 16 bytes count.
  EXPECT_EQ(PackedGuidToStr(kGuidBytes + "tail"), kGuidText);
  // Fewer than 16 bytes give an empty text, not a partial GUID.
  EXPECT_EQ(PackedGuidToStr(kGuidBytes.substr(0, 15)), "");
  EXPECT_EQ(PackedGuidToStr(std::string()), "");
  EXPECT_EQ(PackedGuidToStr(std::string(16, '\0')), "00000000-0000-0000-0000-000000000000");
}

// Uses EXPECT_TRUE because gtest's ASSERT macros need a void function; after a failure the caller
// still compares whatever is in out.
std::string MustCompress(const std::string& text) {
  std::string out;
  EXPECT_TRUE(CompressText(text, &out));
  return out;
}

// A word code costs two bytes and a prefix code three, so a two-letter word gains nothing.
// "Trojan-Dr" takes 3 + 1 = 4 bytes by prefix, against 2 + 3 = 5 for word 37 and "-Dr". A GUID
// shrinks from 36 characters to 17 bytes.
TEST(CompressText, UsesTheShortestCodes) {
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"empty", "", ""},
      {"plain text stays", "abc", "abc"},
      {"word", "$YTK", Bytes({1, 0})},
      {"short words stay literal", "if", "if"},
      {"line break and brackets", "f('a')\r\n", Bytes({'f', 3, 'a', 4, 2})},
      // "Trojan-D" as a prefix of word 35 beats word 37 "Trojan" followed by "-D".
      {"word prefix", "Trojan-Dr", Bytes({5, 35, 8, 'r'})},
      {"whole word before its prefix", "Trojan-Downloader", Bytes({1, 35})},
      {"guid", std::string("{") + kGuidText + "}", Bytes({'{', 6}) + kGuidBytes + "}"},
      // Only the exact upper-case form comes back from a GUID code.
      {"lower-case guid stays text", "0011aabb-4455-6677-8899-aabbccddeeff", "0011aabb-4455-6677-8899-aabbccddeeff"},
      {"case matters for words", "$ytk", "$ytk"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(MustCompress(r.in), r.out);
    // Expanding the expected bytes, not the compressor's output, checks the row itself against the
    // expander.
    EXPECT_EQ(ExpandExact(r.out), r.in);
  }
}

TEST(CompressText, RoundTripsScriptsAndShrinksThem) {
  const std::string script =
      "begin\r\n"
      " if RegKeyExists('HKEY_LOCAL_MACHINE', 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run') then\r\n"
      "  DelCLSID('{0AEE2A92-BCDE-11D7-8C92-00508B6A3B8B}');\r\n"
      " AddToLog('$YTK0415 ' + ExtractFileName(AFileName), 2);\r\n"
      " DeleteFile('%SystemRoot%\\system32\\x.dll');\r\n"
      "end;";
  const std::string cyrillic = ToAnsi("// Удаление: begin end; \"Троян\"\r\n");
  std::string all;
  for (int b = 0; b < 256; ++b) {
    // Leaves out the code bytes 1 to 6, which CompressText refuses; the other 250 values must pass
    // as literals.
    if (b < kCodeWord || b > kCodeGuid) all.push_back(static_cast<char>(b));
  }
  struct Row {
    const char* name;
    std::string text;
  } rows[] = {{"script", script}, {"cyrillic", cyrillic}, {"every literal byte", all}, {"NUL", std::string(3, '\0')}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string packed = MustCompress(r.text);
    EXPECT_EQ(ExpandExact(packed), r.text);
  }
  // Only the script must shrink; the literal bytes hold little that a code could replace.
  EXPECT_LT(MustCompress(script).size(), script.size() * 2 / 3);
}

TEST(CompressText, RoundTripsGeneratedTexts) {
  // Words, their prefixes and neighbours, GUID-like runs and literal bytes thrown together.
  std::mt19937 rng(20140223);
  // Halves of the two-character codes and a cut GUID stand beside whole ones, so codes can also
  // form, or just fail to form, across the seam between two pieces.
  const std::string pieces[] = {"\r\n", "('", "')", "\r", "\n", "(", "'", ")", kGuidText, "00112233-4455",
                                "0", "-", "A"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int parts = static_cast<int>(rng() % 30);
    for (int k = 0; k < parts; ++k) {
      switch (rng() % 4) {
        case 0: text += DictWord(rng() % kDictWordCount); break;
        case 1: {
          std::string_view w = DictWord(rng() % kDictWordCount);
          // The + 1 lets the length run from 0 to the whole word, both ends included.
          text += w.substr(0, rng() % (w.size() + 1));
          break;
        }
        case 2: text += pieces[rng() % std::size(pieces)]; break;
        default: {
          uint8_t b = static_cast<uint8_t>(rng());
          // A random code byte would make CompressText refuse the whole text, so it becomes NUL, a
          // valid literal.
          if (b >= kCodeWord && b <= kCodeGuid) b = 0;
          text.push_back(static_cast<char>(b));
        }
      }
    }
    std::string packed;
    ASSERT_TRUE(CompressText(text, &packed)) << round;
    ASSERT_EQ(ExpandExact(packed), text) << round;
    // Equality is allowed because a text without a match stays as it is; a code must never be
    // longer than what it replaces.
    EXPECT_LE(packed.size(), text.size()) << round;
  }
}

// The format has no escape for bytes 1 to 6: kept as literals, they would expand as codes, so the
// whole text is refused.
TEST(CompressText, RefusesTextsHoldingCodeBytes) {
  for (int code = kCodeWord; code <= kCodeGuid; ++code) {
    SCOPED_TRACE(code);
    const std::string text = std::string("begin") + static_cast<char>(code) + "end";
    // Filled beforehand to show that a refusal clears the output instead of leaving the old
    // content.
    std::string out = "stale";
    size_t bad = 0;
    EXPECT_FALSE(CompressText(text, &out, &bad));
    EXPECT_EQ(out, "");
    // The zero-based offset of the offending byte: "begin" fills 0 to 4.
    EXPECT_EQ(bad, 5u);
  }
}

}  // namespace
}  // namespace ytk
