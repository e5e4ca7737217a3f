/*
 * Turns hand-built binary SIDs into their "S-1-..." text and checks that malformed blocks are
 * refused with the output left empty.
 */
#include "core/security/qUserSID.h"

#include <gtest/gtest.h>

namespace {

std::string Sid(std::initializer_list<unsigned> bytes) {
  std::string s;
  for (unsigned b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(SidToText, FormsAndInvalidBlocks) {
  // Sub-authorities are little-endian and unsigned: E8 03 00 80 is 0x800003E8, or 2147484648. The
  // block with 16 of them has all its 72 bytes, so only the count can be the reason for refusal.
  struct Case {
    const char* name;
    std::string sid;
    bool ok;
    const char* want;
  } cases[] = {
      {"local system", Sid({1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}), true, "S-1-5-18"},
      {"user, high sub-authority", Sid({1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xE8, 0x03, 0, 0x80}), true,
       "S-1-5-21-2147484648"},
      {"authority over 32 bits: hex", Sid({1, 0, 0x01, 0x02, 0, 0, 0, 0x0A}), true, "S-1-0x01020000000a"},
      {"authority bytes 2..5 big-endian", Sid({1, 0, 0, 0, 0x01, 0x00, 0x00, 0x00}), true, "S-1-16777216"},
      {"revision 2", Sid({2, 0, 0, 0, 0, 0, 0, 5}), false, ""},
      {"count past the end", Sid({1, 2, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}), false, ""},
      {"16 sub-authorities", std::string(Sid({1, 16, 0, 0, 0, 0, 0, 5})) + std::string(64, '\0'), false, ""},
      {"empty", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts non-empty to prove that a refused SID clears the text.
    std::string text = "x";
    EXPECT_EQ(ytk::SidToText(c.sid, text), c.ok);
    EXPECT_EQ(text, c.want);
  }
}

}  // namespace
