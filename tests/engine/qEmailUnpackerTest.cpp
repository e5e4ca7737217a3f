// The mail parser's rules: header blocks, boundaries, file names, parts and decodings.
#include <gtest/gtest.h>

#include "archive/GeneratedFixtures.h"
#include "engine/unpack/qEmailUnpacker.h"

namespace ytk {
namespace {

// A part as the parser hands it out: its texts and its decoded content.
struct Part {
  std::string Headers, Body, Encoding, FileName, Decoded;
};

std::vector<Part> PartsOf(const std::string& text) {
  TEmailParser p;
  p.ParseText(text);
  std::vector<Part> parts;
  for (const TMailPart& m : p.Parts) parts.push_back({p.Headers(m), p.Body(m), m.Encoding, m.FileName, p.DecodePart(m)});
  return parts;
}

TEST(EmailParser, BoundaryAndFileNameRules) {
  struct Row { const char* name; std::string in, want; };
  const Row boundaries[] = {
      {"quoted", "multipart/mixed; boundary=\"XX\"", "XX"},
      {"bare, cut at ;", "multipart/mixed; boundary=abc; charset=x", "abc"},
      {"blank before =", "multipart/mixed; boundary = \"q r\"", "q r"},
      {"case-sensitive word", "multipart/mixed; BOUNDARY=abc", ""},
      {"none", "multipart/mixed", ""},
  };
  for (const Row& r : boundaries) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TEmailParser::GetBoundary(r.in), r.want);
  }
  const Row names[] = {
      {"quoted", "Content-Disposition: attachment; filename=\"a.exe\"", "a.exe"},
      {"trailing parameter stays", "Content-Disposition: attachment; filename=a.exe; size=5", "a.exe; size=5"},
      {"header name any case", "content-disposition: inline; filename=b.txt", "b.txt"},
      {"no filename=", "Content-Disposition: attachment; name=\"c\"", ""},
      {"path kept as text", "Content-Disposition: attachment; filename=\"..\\..\\x.exe\"", "..\\..\\x.exe"},
  };
  for (const Row& r : names) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TEmailParser::GetPartFileName({"X-Other: 1", r.in}), r.want);
  }
  EXPECT_EQ(TEmailParser::FindHeaderValue({"Subject: a", "SUBJECT: b"}, "subject:"), "a");
}

TEST(EmailParser, QuotedPrintable) {
  struct Row { const char* name; std::string in, want; };
  const Row rows[] = {
      {"hex pairs", "=41=42C", "ABC"},
      {"soft line break", "ab=\r\ncd\r\n", "abcd"},
      {"lower-case hex", "=e9", "\xE9"},
      {"not hex gives 0", "a=ZZb", std::string("a\0b", 3)},
      {"short tail ends decoding", "ab=4", "ab"},
      {"trailing blanks dropped", "ab \t\r\n", "ab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TEmailParser::DecodeQuotedPrintable(r.in), r.want);
  }
}

TEST(EmailParser, FoldedMultipartHeaderAndPartNaming) {
  std::string msg =
      "From: a@b\r\n"
      "Content-Type: multipart/mixed;\r\n"
      " boundary=\"XX\"\r\n"
      "\r\n"
      "preamble is dropped\r\n"
      "--XX\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "hello\r\n"
      "--XX\r\n"
      "Content-Transfer-Encoding: BASE64 \r\n"
      "Content-Disposition: attachment; filename=\"a.exe\"\r\n"
      "\r\n"
      "TVqQAA==\r\n"
      "--XX--\r\n"
      "epilogue\r\n";
  std::vector<Part> parts = PartsOf(msg);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].FileName, "");
  EXPECT_EQ(parts[0].Body, "hello\r\n");
  EXPECT_EQ(parts[0].Encoding, "");
  EXPECT_EQ(parts[1].FileName, "a.exe");
  EXPECT_EQ(parts[1].Encoding, "base64");
  EXPECT_EQ(parts[1].Decoded, std::string("MZ\x90\0", 4));

  // Lower-case LF-only message decodes the same.
  std::string lf = msg;
  for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.replace(p, 2, "\n");
  EXPECT_EQ(PartsOf(lf).size(), 2u);
}

TEST(EmailParser, SinglePartsAndOddCases) {
  // Capital M is not "multipart": the whole message is one part.
  std::vector<Part> one = PartsOf("From: a\r\nContent-Type: Multipart/mixed; boundary=X\r\n\r\n--X\r\nbody\r\n");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].FileName, "MainBody");
  EXPECT_EQ(one[0].Body, "--X\r\nbody\r\n");
  EXPECT_EQ(one[0].Headers, "From: a\r\nContent-Type: Multipart/mixed; boundary=X\r\n");

  // A boundary that never occurs yields no part.
  EXPECT_TRUE(PartsOf("From: a\r\nContent-Type: multipart/mixed; boundary=Q\r\n\r\nno parts\r\n").empty());

  // Unknown encodings decode to nothing; UU spellings decode.
  const std::string uu = "begin 644 x\r\n#0V%T\r\nend\r\n";
  for (const char* enc : {"x-uue", "x-uuencode", "uuencode"}) {
    EXPECT_EQ(TEmailParser::DecodeBody(uu, enc), "Cat") << enc;
  }
  EXPECT_EQ(TEmailParser::DecodeBody(uu, "x-gzip64"), "");
}

TEST(EmailParser, NestedMultipartAndTheSimplePartBeforeIt) {
  std::string msg =
      "From: a\r\n"
      "Content-Type: multipart/mixed; boundary=OUT\r\n"
      "\r\n"
      "--OUT\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "first\r\n"
      "--OUT\r\n"
      "Content-Type: multipart/alternative; boundary=IN\r\n"
      "\r\n"
      "--IN\r\n"
      "Content-Disposition: attachment; filename=inner.txt\r\n"
      "\r\n"
      "inner\r\n"
      "--IN--\r\n"
      "after inner\r\n"
      "--OUT--\r\n";
  std::vector<Part> parts = PartsOf(msg);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].Body, "first\r\n");
  EXPECT_EQ(parts[1].FileName, "inner.txt");
  EXPECT_EQ(parts[1].Body, "inner\r\n");
  // The simple part before the nested level makes one more part of the lines after it.
  EXPECT_EQ(parts[2].Body, "after inner\r\n");
  EXPECT_EQ(parts[2].Headers, "Content-Type: multipart/alternative; boundary=IN\r\n");
}

TEST(EmailParser, DeepNestingStaysBounded) {
  std::string msg = "From: a\r\nContent-Type: multipart/mixed; boundary=B0\r\n\r\n";
  const int levels = 5000;
  for (int i = 0; i < levels; ++i) {
    msg += "--B" + std::to_string(i) + "\r\nContent-Type: multipart/mixed; boundary=B" + std::to_string(i + 1) + "\r\n\r\n";
  }
  msg += "--B" + std::to_string(levels) + "\r\n\r\ndeep body\r\n";
  TEmailParser p;
  p.ParseText(msg);  // must return, not overflow the stack
  ASSERT_EQ(p.PartCount(), 1);
  EXPECT_NE(p.Body(p.Parts[0]).find("deep body"), std::string::npos);
}

TEST(EmailParser, MessageAssembledByPython) {
  TEmailParser p;
  p.SetFileName(ytktest::GeneratedFixture("mail_multipart.eml"));
  ASSERT_TRUE(p.Parse());
  ASSERT_EQ(p.PartCount(), 4);
  EXPECT_EQ(p.Parts[0].Encoding, "7bit");
  EXPECT_EQ(p.DecodePart(p.Parts[0]), "Plain =41 body\r\n");
  EXPECT_EQ(p.Parts[1].FileName, "a.exe");
  EXPECT_EQ(p.DecodePart(p.Parts[1]), ytktest::ReadGeneratedFixture("mail_attachment.bin"));
  EXPECT_EQ(p.Parts[2].Encoding, "quoted-printable");
  std::string cafe;
  for (int i = 0; i < 30; ++i) cafe += "caf\xE9 ";
  // the last blank survives: the encoder wrote it as "=20"
  EXPECT_EQ(p.DecodePart(p.Parts[2]), cafe);
  EXPECT_EQ(p.Parts[3].Encoding, "x-uuencode");
  std::string uu;
  for (int i = 0; i < 5; ++i) uu += "uu attachment bytes\n";
  EXPECT_EQ(p.DecodePart(p.Parts[3]), uu);

  TEmailParser missing;
  missing.SetFileName(ytktest::GeneratedFixture("no_such_message.eml"));
  EXPECT_FALSE(missing.Parse());
}

}  // namespace
}  // namespace ytk
