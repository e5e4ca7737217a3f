// Base64: the published vectors, the lenient decoder's rules and round trips.
#include "core/text/QBase64.h"

#include <gtest/gtest.h>

namespace ytk {
namespace {

// Checks the encoder and decoder against fixed pairs, then the decoder on malformed text, then
// both on generated data. The malformed rows go through DecodeBase64 and through TBase64Decoder in
// small pieces, and both ways must give the same bytes.
TEST(Base64, Rfc4648Vectors) {
  struct Row {
    const char* data;
    const char* text;
  } rows[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.data);
    EXPECT_EQ(EncodeBase64(r.data), r.text);
    EXPECT_EQ(DecodeBase64(r.text), r.data);
  }
  // The explicit length keeps the NUL byte. The six-bit values are 62, 63, 60 and 0.
  EXPECT_EQ(EncodeBase64(std::string("\xFB\xFF\x00", 3)), "+/8A");  // the last two letters
}

// In the leftover rows R has the value 17, so 17 * 4 + 15 = 83 = 0x53; '/' has 63, and 267 wraps
// to 11 = 0x0B.
TEST(Base64, LenientDecoding) {
  struct Row {
    const char* name;
    std::string text;
    std::string want;
  } rows[] = {
      {"blanks and line breaks", "Zm9v\r\nYm Fy\t", "foobar"},
      {"six characters without padding", "Zm9vYm", "foob"},
      {"six characters with padding", "Zm9vYm==", "foob"},
      {"seven characters", "Zm9vYmE", "fooba"},
      {"padding inside is passed over", "Zg==Zm8=", "f\x06" "f\xFF"},  // as "ZgZm" + "8"
      {"only characters outside the alphabet", "!!== \r\n-_.", ""},
      {"high bytes passed over", "Zm\xC0\xFF" "9v", "foo"},
      {"NUL passed over", std::string("Zm\0" "9v", 5), "foo"},
      // A lone leftover character gives (v * 4 + 15) mod 256.
      {"lone A", "A", "\x0F"},
      {"lone R after a group", "Zm9vR", "foo\x53"},
      {"lone / wraps", "/", "\x0B"},
      {"lone Q", "Q", "\x4F"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(DecodeBase64(r.text), r.want);
    // The same text fed in pieces of every small length.
    for (size_t piece = 1; piece <= 3; ++piece) {
      SCOPED_TRACE(piece);
      // A new decoder for each piece length; with pieces of one to three characters a group of
      // four is split between Feed calls.
      TBase64Decoder d;
      std::string out;
      for (size_t at = 0; at < r.text.size(); at += piece) d.Feed(std::string_view(r.text).substr(at, piece), out);
      d.Finish(out);
      EXPECT_EQ(out, r.want);
    }
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::string data;
  for (int n = 0; n < 600; ++n) {
    SCOPED_TRACE(n);
    std::string enc = EncodeBase64(data);
    // Four letters for each started group of three bytes: 4 bytes give 6 / 3 * 4 = 8.
    ASSERT_EQ(enc.size(), (data.size() + 2) / 3 * 4);
    EXPECT_EQ(enc.find_first_of("\r\n "), std::string::npos);
    EXPECT_EQ(DecodeBase64(enc), data);
    // Grows after the checks, so the empty string is tested first. The factor 131 is odd, so 256
    // successive steps produce each byte value once.
    data.push_back(static_cast<char>((n * 131 + 17) & 255));
  }
}

}  // namespace
}  // namespace ytk
