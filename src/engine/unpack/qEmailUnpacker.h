// A small MIME parser for the unpacker's mail reader: parts, transfer encodings, file names.
// It follows the system's own rules (preamble dropped, exact boundary lines, "filename" taken
// with whatever follows it), not a general MIME library's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

struct TMailPart {
  std::string Headers;   // header lines, each followed by CR LF
  std::string Body;      // body lines, each followed by CR LF
  std::string Encoding;  // Content-Transfer-Encoding, trimmed and lower-cased
  std::string FileName;  // from Content-Disposition; "MainBody" for a message that is one part
};

class TEmailParser {
 public:
  // Nested multipart levels deeper than this are read as the body of one part: a message of
  // thousands of nested levels must not exhaust the stack.
  static constexpr int kMaxMultipartDepth = 64;
  // Whole messages are held in memory while parsed.
  static constexpr uint64_t kMaxMessageBytes = 256ull << 20;

  std::string FileName;
  int32_t LineIndex = 0;
  std::vector<std::string> Lines;
  std::vector<std::string> Header;
  std::vector<TMailPart> Parts;

  void SetFileName(const std::string& fileName) { FileName = fileName; }
  // Reads FileName and fills Parts. False only when the file cannot be read (or is larger than
  // kMaxMessageBytes); the system raises there.
  bool Parse();
  // The same over a message already in memory.
  void ParseText(std::string_view text);
  int32_t PartCount() const { return static_cast<int32_t>(Parts.size()); }

  // The part's content after its transfer encoding: 7bit, 8bit, binary and none as they stand,
  // quoted-printable, base64, and UU ("x-uue", also spelt "x-uuencode" and "uuencode");
  // nothing for any other encoding.
  static std::string DecodePart(const TMailPart& part);

  // Steps, public for the tests.
  static std::string FindHeaderValue(const std::vector<std::string>& list, std::string_view name);
  static std::string GetBoundary(std::string_view contentType);
  static std::string GetPartFileName(const std::vector<std::string>& list);
  static std::string DecodeQuotedPrintable(std::string_view body);

 private:
  std::string NextLine();
  bool AtEnd() const { return static_cast<size_t>(LineIndex) >= Lines.size(); }
  bool ReadHeaderBlock(std::vector<std::string>& list);
  void ParseMultipart(const std::string& boundary, int depth);
  static TMailPart MakePart(const std::vector<std::string>& headers, const std::vector<std::string>& body,
                            bool mainBody);
};

}  // namespace ytk
