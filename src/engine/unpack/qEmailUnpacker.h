// A small MIME parser for the unpacker's mail reader: parts, transfer encodings, file names.
// It follows the system's own rules (preamble dropped, exact boundary lines, "filename" taken
// with whatever follows it), not a general MIME library's. It works over offsets into the one
// text it reads: neither lines nor parts are copied, and a part is decoded straight into its
// target.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArcCommon.h"
#include "engine/qFileReader.h"

namespace ytk {

// A stretch of the parsed text.
struct TMailSpan {
  uint64_t Offset = 0;
  uint64_t Length = 0;
};

struct TMailPart {
  TMailSpan HeaderLines;  // the header lines as they stand, folded lines not joined
  TMailSpan BodyLines;    // the body lines, each with its own line break (the last may lack one)
  std::string Encoding;   // Content-Transfer-Encoding, trimmed and lower-cased
  std::string FileName;   // from Content-Disposition; "MainBody" for a message that is one part
};

class TEmailParser {
 public:
  // Nested multipart levels deeper than this are read as the body of one part: a message of
  // thousands of nested levels must not exhaust the stack.
  static constexpr int kMaxMultipartDepth = 64;
  // A message is read up to this many parts: no more of them would be checked anyway (the
  // scan's item budget is 10000 per file), and each costs memory while the message is read.
  static constexpr size_t kMaxMailParts = 10000;

  std::string FileName;
  uint64_t Pos = 0;  // where the next line starts
  TMailSpan Header;  // the message's own header block
  std::vector<TMailPart> Parts;
  bool PartsCut = false;  // the message held more than kMaxMailParts parts

  void SetFileName(const std::string& fileName) { FileName = fileName; }
  // Maps FileName and fills Parts. False only when the file cannot be read; the system raises
  // there. The parts refer to the mapped text, which the parser keeps.
  bool Parse();
  // The same over a message in memory, which must outlive the parser's use of the parts.
  void ParseText(std::string_view text);
  int32_t PartCount() const { return static_cast<int32_t>(Parts.size()); }

  // The part's header lines (folded lines joined) and its body lines, each followed by CR LF.
  std::string Headers(const TMailPart& part) const;
  std::string Body(const TMailPart& part) const;
  // Writes the part's content after its transfer encoding to Target: 7bit, 8bit, binary and
  // none as they stand, quoted-printable, base64, and UU ("x-uue", also spelt "x-uuencode" and
  // "uuencode"); nothing for any other encoding. False when Target refuses bytes.
  bool DecodePart(const TMailPart& part, archive::Sink& target) const;
  std::string DecodePart(const TMailPart& part) const;
  // A body (lines each followed by CR LF) after its encoding, as DecodePart gives it.
  static std::string DecodeBody(std::string_view body, const std::string& encoding);

  // Steps, public for the tests.
  static std::string FindHeaderValue(const std::vector<std::string>& list, std::string_view name);
  static std::string GetBoundary(std::string_view contentType);
  static std::string GetPartFileName(const std::vector<std::string>& list);
  static std::string DecodeQuotedPrintable(std::string_view body);

 private:
  std::string_view NextLine();
  bool AtEnd() const { return Pos >= text_.size(); }
  bool ReadHeaderBlock(TMailSpan* block);
  std::string FindHeaderValue(TMailSpan block, std::string_view name) const;
  void ParseMultipart(const std::string& boundary, int depth);
  bool AddPart(TMailSpan headers, TMailSpan body, bool mainBody);
  std::string_view Text(TMailSpan span) const { return text_.substr(span.Offset, span.Length); }

  std::unique_ptr<TFileView> file_;
  std::string_view text_;
};

}  // namespace ytk
