// The mail parser's rules: header blocks, boundaries, file names, parts and decodings.
#include <gtest/gtest.h>

#include "archive/GeneratedFixtures.h"
#include "core/text/qText.h"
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
      {"attribute in any letter case", "multipart/mixed; BOUNDARY=abc", "abc"},
      {"no ';' before it", "multipart/mixed boundary=\"nb\"", "nb"},
      {"';' inside the quotes", "multipart/mixed; boundary=\"a;b\"; x=1", "a;b"},
      {"comments around it", "multipart/mixed (a comment; boundary=no) ; boundary=(c)yes(d)", "yes"},
      {"RFC 2231, quoted", "multipart/mixed; boundary*=\"us-ascii''b%2D2231\"", "b-2231"},
      {"RFC 2231 continuation", "multipart/mixed; boundary*0=ab; boundary*1=\"cd\"", "abcd"},
      {"encoded word", "multipart/mixed; boundary=\"=?us-ascii?q?e_w?=\"", "e w"},
      {"not a word that starts alike", "multipart/mixed; boundaryx=1; boundary=real", "real"},
      {"none", "multipart/mixed", ""},
  };
  for (const Row& r : boundaries) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TEmailParser::GetBoundary(r.in), r.want);
  }
  const Row names[] = {
      {"quoted", "Content-Disposition: attachment; filename=\"a.exe\"", "a.exe"},
      {"a following parameter is not part of it", "Content-Disposition: attachment; filename=a.exe; size=5", "a.exe"},
      {"';' inside the quotes", "Content-Disposition: attachment; filename=\"a;b.exe\"", "a;b.exe"},
      {"blanks in a bare name, a comment after it", "Content-Disposition: attachment; filename=my file.exe (x)",
       "my file.exe"},
      {"FILENAME in capitals", "Content-Disposition: ATTACHMENT; FILENAME=\"up.exe\"", "up.exe"},
      {"no disposition type", "Content-Disposition: filename=bare.exe", "bare.exe"},
      {"escaped quote", "Content-Disposition: attachment; filename=\"q\\\"x.exe\"", "q\"x.exe"},
      {"RFC 2231 first", "Content-Disposition: attachment; filename=\"plain.txt\"; filename*=utf-8''ext.exe",
       "ext.exe"},
      {"RFC 2231 continuations", "Content-Disposition: attachment; filename*0*=utf-8''a%2E; filename*1=exe", "a.exe"},
      {"continuations joined in their order", "Content-Disposition: attachment; filename*1=.exe; filename*0=b",
       "b.exe"},
      {"Q word", "Content-Disposition: attachment; filename=\"=?iso-8859-1?q?x_y=2Eexe?=\"", "x y.exe"},
      {"two words, the blank between them goes",
       "Content-Disposition: attachment; filename=\"=?utf-8?q?a?= =?utf-8?q?b.exe?=\"", "ab.exe"},
      {"a lone \"=?\" stays text", "Content-Disposition: attachment; filename=\"=?x.exe\"", "=?x.exe"},
      {"'<' of a name is no live form", "Content-Disposition: attachment; filename=\"<U+0041>.exe\"",
       "<U+003C>U+0041>.exe"},
      {"header name any case", "content-disposition: inline; filename=b.txt", "b.txt"},
      {"no filename=", "Content-Disposition: attachment; name=\"c\"", ""},
      {"path kept as text", "Content-Disposition: attachment; filename=\"..\\..\\x.exe\"", "..\\..\\x.exe"},
  };
  for (const Row& r : names) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TEmailParser::GetPartFileName({"X-Other: 1", r.in}), r.want);
  }
  // Content-Type's name stands in for a Content-Disposition without one.
  EXPECT_EQ(TEmailParser::GetPartFileName({"Content-Type: application/x-msdownload; name=\"ct.exe\""}), "ct.exe");
  EXPECT_EQ(TEmailParser::GetPartFileName({"Content-Type: application/x-msdownload; name=\"ct.exe\"",
                                           "Content-Disposition: attachment; filename=cd.exe"}),
            "cd.exe");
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
  // A message that is not multipart is one part, its header kept.
  std::vector<Part> one = PartsOf("From: a\r\nContent-Type: text/plain\r\n\r\n--X\r\nbody\r\n");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].FileName, "MainBody");
  EXPECT_EQ(one[0].Body, "--X\r\nbody\r\n");
  EXPECT_EQ(one[0].Headers, "From: a\r\nContent-Type: text/plain\r\n");

  // "Multipart" with a capital M is multipart all the same.
  std::vector<Part> capital =
      PartsOf("From: a\r\nContent-Type: Multipart/mixed; boundary=X\r\n\r\n--X\r\n\r\nbody\r\n");
  ASSERT_EQ(capital.size(), 1u);
  EXPECT_EQ(capital[0].Body, "body\r\n");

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

TEST(EmailParser, WhatStartsAMessage) {
  struct Row {
    const char* name;
    std::string head;
    bool mail;
  };
  const Row rows[] = {
      {"MIME-Version alone", "MIME-Version: 1.0\r\n\r\nbody", true},
      {"content-type in lower case", "content-type: text/plain\n\nbody", true},
      {"two address fields", "Subject: hi\r\nMessage-ID: <1@x>\r\n\r\n", true},
      {"folded lines between them", "Subject: a\r\n  long subject\r\n\tand more\r\nTO: b\r\n\r\n", true},
      {"cut off by the end of the head", "X-Mailer: y\r\nReceived: from a\r\n by b; Mon\r\nDate: Mon", true},
      {"blank before the colon", "Subject : a\r\nDate : b\r\n\r\n", true},
      {"one address field only", "Subject: hi\r\n\r\nbody", false},
      {"the fields after a text line do not count", "Subject: a\r\nnot a header\r\nDate: b\r\n", false},
      {"a text that starts with a label", "Note: this is a text file\r\nwith lines\r\n", false},
      {"a folded line first", " Subject: a\r\nDate: b\r\n", false},
      {"no name before the colon", ": a\r\nDate: b\r\nTo: c\r\n", false},
      {"empty", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TEmailParser::StartsWithHeaderBlock(r.head), r.mail);
  }
}

TEST(EmailParser, HeaderBlocksWithoutBlankLineAndPartsCutByAnOuterBoundary) {
  // The header block ends at the first line that is not of a header, here a boundary line and
  // then a base64 line.
  std::vector<Part> noBlank = PartsOf(
      "From: a\r\nContent-Type: multipart/mixed; boundary=q\r\n--q\r\n"
      "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=n.exe\r\n"
      "TVqQAA==\r\n--q--\r\n");
  ASSERT_EQ(noBlank.size(), 1u);
  EXPECT_EQ(noBlank[0].FileName, "n.exe");
  EXPECT_EQ(noBlank[0].Decoded, std::string("MZ\x90\0", 4));

  // An inner level whose closing line is missing ends at the outer boundary.
  std::vector<Part> cut = PartsOf(
      "From: a\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n"
      "--o\r\nContent-Type: multipart/alternative; boundary=i\r\n\r\n"
      "--i\r\nContent-Disposition: attachment; filename=in.txt\r\n\r\ninner\r\n"
      "--o\r\nContent-Disposition: attachment; filename=after.txt\r\n\r\nafter\r\n"
      "--o--\r\n");
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].FileName, "in.txt");
  EXPECT_EQ(cut[0].Body, "inner\r\n");
  EXPECT_EQ(cut[1].FileName, "after.txt");
  EXPECT_EQ(cut[1].Body, "after\r\n");
}

TEST(EmailParser, AttachedMessagesDigestsAndMailboxes) {
  // An attached message is read as a message; one in base64 is a part, unpacked again later.
  std::vector<Part> fwd = PartsOf(
      "From: a\r\nContent-Type: multipart/mixed; boundary=f\r\n\r\n"
      "--f\r\nContent-Type: message/rfc822\r\n\r\n"
      "Content-Type: multipart/mixed; boundary=g\r\n\r\n"
      "--g\r\nContent-Disposition: attachment; filename=deep.txt\r\n\r\ndeep\r\n--g--\r\n"
      "--f\r\nContent-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\nU3ViamVjdDogeA==\r\n"
      "--f--\r\n");
  ASSERT_EQ(fwd.size(), 2u);
  EXPECT_EQ(fwd[0].FileName, "deep.txt");
  EXPECT_EQ(fwd[0].Body, "deep\r\n");
  EXPECT_EQ(fwd[1].FileName, "");
  EXPECT_EQ(fwd[1].Decoded, "Subject: x");

  // The parts of a digest are messages unless they say otherwise.
  std::vector<Part> digest = PartsOf(
      "From: a\r\nContent-Type: multipart/digest; boundary=d\r\n\r\n"
      "--d\r\n\r\nSubject: one\r\nContent-Disposition: attachment; filename=one.txt\r\n\r\n1\r\n"
      "--d\r\nContent-Type: text/plain\r\n\r\nplain\r\n--d--\r\n");
  ASSERT_EQ(digest.size(), 2u);
  EXPECT_EQ(digest[0].FileName, "one.txt");
  EXPECT_EQ(digest[0].Body, "1\r\n");
  EXPECT_EQ(digest[1].Body, "plain\r\n");

  // A mailbox: each message after its "From " line, up to the blank line before the next; a
  // "From " that no blank line comes before stays in its message, and ">From " is unquoted.
  TEmailParser box;
  box.ParseText(
      "From a@b Mon Jan  1 00:00:00 2024\n"
      "Subject: one\n\nfirst\nFrom inside\n>From quoted\n>>From twice\n\n"
      "From c@d Mon Jan  1 00:00:00 2024\n"
      "Subject: two\nContent-Type: text/plain; name=two.txt\n\nsecond\n");
  ASSERT_EQ(box.PartCount(), 2);
  EXPECT_EQ(box.Messages, 2u);
  EXPECT_EQ(box.Parts[0].Message, 1u);
  EXPECT_EQ(box.Parts[0].FileName, "MainBody");
  EXPECT_EQ(box.Headers(box.Parts[0]), "Subject: one\r\n");
  EXPECT_EQ(box.DecodePart(box.Parts[0]), "first\r\nFrom inside\r\nFrom quoted\r\n>From twice\r\n");
  EXPECT_EQ(box.Parts[1].Message, 2u);
  EXPECT_EQ(box.Parts[1].FileName, "two.txt");
  EXPECT_EQ(box.DecodePart(box.Parts[1]), "second\r\n");

  // A mailbox of one message is named as that message.
  TEmailParser single;
  single.ParseText("From a@b Mon Jan  1 00:00:00 2024\nSubject: one\n\nbody\n");
  ASSERT_EQ(single.PartCount(), 1);
  EXPECT_EQ(single.Parts[0].Message, 0u);
  EXPECT_EQ(single.DecodePart(single.Parts[0]), "body\r\n");
}

TEST(EmailParser, EnvelopeLinesByTheirShape) {
  struct Row {
    const char* line;
    bool envelope;
  };
  const Row rows[] = {
      {"From a@b Mon Jan  1 00:00:00 2024", true},
      {"From MAILER-DAEMON Fri Feb 16 12:00:00 2018", true},
      {"From a@b Fri Feb 16 12:00:00 +0100 2018", true},
      {"From - Tue Mar 05 10:20 2024", true},
      {"From a@b Sat, 1 Jan 2024 00:00:00 +0000", true},
      {"From a@b Mon Jan  1 00:00:00 2024 remote from c", true},
      {"From a@b Jan 1 00:00:00 2024", true},
      {"From the minutes of the meeting:", false},
      {"From now on, we meet at 10:30 on 1 Jan 2024", false},
      {"From a@b", false},
      {"From a@b Mon Jan  1 2024", false},
      {"From  Mon Jan  1 00:00:00", false},
      {">From a@b Mon Jan  1 00:00:00 2024", false},
      {"from a@b Mon Jan  1 00:00:00 2024", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(TEmailParser::IsEnvelopeLine(r.line), r.envelope);
  }
}

// Where one message of a mailbox ends and the next starts: its Content-Length where that ends
// on a "From " line or the end; else a blank line before "From ", or an envelope line alone
// where the writer quotes every other "From " line; and after a closing boundary, an envelope
// line with a header block.
TEST(EmailParser, WhereAMailboxMessageEnds) {
  const std::string env1 = "From a@b Mon Jan  1 00:00:00 2024\n", env2 = "From c@d Tue Jan  2 00:00:00 2024\n";
  auto withLength = [](const std::string& head, const std::string& body, int delta) {
    return head + "Content-Length: " + std::to_string(static_cast<int>(body.size()) + delta) + "\n\n" + body;
  };
  const std::string bodyWithFrom = "one\n\nFrom here on\n";
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> bodies;  // each message's one part, decoded
  };
  const Row rows[] = {
      {"a length that ends on the next From line",
       env1 + withLength("Subject: 1\n", bodyWithFrom, 0) + "\n" + env2 + "Subject: 2\n\ntwo\n",
       {"one\r\n\r\nFrom here on\r\n", "two\r\n"}},
      {"a length that ends at the end",
       env1 + withLength("Subject: 1\n", bodyWithFrom, 0) + "\n\n",
       {"one\r\n\r\nFrom here on\r\n"}},
      {"a length that ends on the From line itself",
       env1 + withLength("Subject: 1\n", "one\n", 0) + env2 + "\ntwo\n",
       {"one\r\n", "two\r\n"}},
      {"a length that ends elsewhere is not used",
       env1 + withLength("Subject: 1\n", bodyWithFrom, -3) + "\n" + env2 + "Subject: 2\n\ntwo\n",
       {"one\r\n", "", "two\r\n"}},  // the blank-line rule: "From here on" starts an empty message
      {"no blank line, every From line an envelope",
       env1 + "Subject: 1\n\none\n>From quoted\n" + env2 + "\ntwo\n",
       {"one\r\nFrom quoted\r\n", "two\r\n"}},
      {"no blank line, a From line that is none",
       env1 + "Subject: 1\n\none\nFrom here on\n" + env2 + "\ntwo\n",
       {"one\r\nFrom here on\r\nFrom c@d Tue Jan  2 00:00:00 2024\r\n\r\ntwo\r\n"}},
      {"after a closing boundary, an envelope line with a header block",
       env1 + "Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\nFrom here on\n--b--\n" + env2 +
           "Subject: 2\nTo: e@f\n\ntwo\n",
       {"one\r\nFrom here on\r\n", "two\r\n"}},
      {"after a closing boundary, an envelope line with a text after it",
       env1 + "Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\nFrom here on\n--b--\n" + env2 + "two\n",
       {"one\r\nFrom here on\r\n"}},
      {"a message saved alone, a mailbox joined after its boundary",
       "Subject: 1\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b--\n" + env2 +
           "Subject: 2\nTo: e@f\n\ntwo\n",
       {"one\r\n", "two\r\n"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TEmailParser p;
    p.ParseText(r.text);
    std::vector<std::string> bodies;
    for (const TMailPart& m : p.Parts) bodies.push_back(p.DecodePart(m));
    EXPECT_EQ(bodies, r.bodies);
    EXPECT_EQ(p.Messages, r.bodies.size());
  }
}

TEST(EmailParser, MessagesAttachedInMessagesAreReadInPlaceToABoundedDepth) {
  auto wrap = [](const std::string& inner, int level) {
    const std::string b = "L" + std::to_string(level);
    return "Subject: " + b + "\r\nContent-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b +
           "\r\nContent-Type: message/rfc822\r\n\r\n" + inner + "--" + b + "--\r\n";
  };
  const std::string deepest = "Subject: deepest\r\nContent-Disposition: attachment; filename=deep.txt\r\n\r\nbytes\r\n";
  for (int levels : {TEmailParser::kMaxAttachedMessages, TEmailParser::kMaxAttachedMessages + 3}) {
    SCOPED_TRACE(levels);
    std::string msg = deepest;
    for (int i = 0; i < levels; ++i) msg = wrap(msg, i);
    std::vector<Part> parts = PartsOf(msg);
    ASSERT_EQ(parts.size(), 1u);
    if (levels == TEmailParser::kMaxAttachedMessages) {
      EXPECT_EQ(parts[0].FileName, "deep.txt");
      EXPECT_EQ(parts[0].Body, "bytes\r\n");
    } else {
      // The message past the depth is a part of its own, holding the rest.
      EXPECT_EQ(parts[0].FileName, "");
      const int first = levels - 2 - TEmailParser::kMaxAttachedMessages;  // the outermost is no attachment
      EXPECT_EQ(parts[0].Body.substr(0, 12), "Subject: L" + std::to_string(first) + "\r");
      EXPECT_NE(parts[0].Body.find("filename=deep.txt"), std::string::npos);
    }
  }
}

TEST(EmailParser, NamesOutsideAsciiComeThroughTheNameCodec) {
  struct Row {
    const char* name;
    std::string header;
    std::u16string want;
  };
  const Row rows[] = {
      {"RFC 2231 UTF-8", "Content-Disposition: attachment; filename*=utf-8''%D1%84.exe", u"\u0444.exe"},
      {"RFC 2231 windows-1251 with a language", "Content-Disposition: attachment; filename*=windows-1251'ru'%F4.exe",
       u"\u0444.exe"},
      {"B word", "Content-Disposition: attachment; filename=\"=?utf-8?b?6LOH5paZLmV4ZQ==?=\"", u"\u8CC7\u6599.exe"},
      {"Q word in Content-Type", "Content-Type: application/octet-stream; name==?UTF-8?Q?=D1=84.exe?=", u"\u0444.exe"},
      {"unencoded UTF-8", "Content-Disposition: attachment; filename=\"\xD1\x84.exe\"", u"\u0444.exe"},
      {"unknown charset: the bytes as they stand", "Content-Disposition: attachment; filename*=x-none''a%2Eexe",
       u"a.exe"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TEmailParser::GetPartFileName({r.header}), NameFromUtf16(r.want));
  }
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
