// A small MIME parser for the unpacker's mail reader: messages of a mailbox, parts, transfer
// encodings, file names. It keeps the system's own rules where mail programs agree with them
// (preamble dropped, boundary lines, "Part" + number) and reads what the mail standards allow
// beside them: any letter case, parameters by their grammar with RFC 2231 and RFC 2047 names,
// attached and digest messages, mbox files. It works over offsets into the one text it reads:
// neither lines nor parts are copied, and a part is decoded straight into its target.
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
  // The item name in the name form: Content-Disposition's filename, else Content-Type's name;
  // "MainBody" for a message that is one part and names none.
  std::string FileName;
  uint32_t Message = 0;     // the number of its message in a mailbox of several (from 1); else 0
  // A mailbox's, unless its message's Content-Length shows that the writer left "From " lines
  // in bodies as they were: a body line ">From " (">>From ", ...) has one '>' more.
  bool FromQuoted = false;
};

class TEmailParser {
 public:
  // Nested multipart levels deeper than this are read as the body of one part: a message of
  // thousands of nested levels must not exhaust the stack.
  static constexpr int kMaxMultipartDepth = 64;
  // An attached message is read in place up to this many levels of messages in messages (each
  // level reads its bytes once more); a deeper one is a part, which the scan unpacks again.
  static constexpr int kMaxAttachedMessages = 8;
  // A message is read up to this many parts: no more of them would be checked anyway (the
  // scan's item budget is 10000 per file), and each costs memory while the message is read.
  static constexpr size_t kMaxMailParts = 10000;
  // The same for the messages of a mailbox: one without parts costs a look at its header.
  static constexpr size_t kMaxMailMessages = 10000;

  std::string FileName;
  uint64_t Pos = 0;  // where the next line starts
  TMailSpan Header;  // the message's own header block (a mailbox's first message's)
  std::vector<TMailPart> Parts;
  bool PartsCut = false;     // the message held more than kMaxMailParts parts
  uint32_t Messages = 0;     // messages read: 1 for a message, the count of a mailbox
  bool MessagesCut = false;  // the mailbox held more than kMaxMailMessages messages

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

  // Whether a text (a file's head) begins with a message's header block: "name: value" lines
  // or their folded continuations up to a blank line, a line of another kind or the end of the
  // text, among them MIME-Version or Content-Type, or two of From, To, Subject, Date,
  // Message-ID and Received, in any letter case. Looks at the first kMaxHeaderLookBytes only.
  static bool StartsWithHeaderBlock(std::string_view text);
  static constexpr size_t kMaxHeaderLookBytes = 4096;

  // Whether a line is a mailbox's envelope line by its shape: "From ", a sender word and a date
  // (a month's name, a time and a year among the words after it).
  static bool IsEnvelopeLine(std::string_view line);

  // Steps, public for the tests.
  static std::string FindHeaderValue(const std::vector<std::string>& list, std::string_view name);
  static std::string GetBoundary(std::string_view contentType);
  static std::string GetPartFileName(const std::vector<std::string>& list);
  static std::string DecodeQuotedPrintable(std::string_view body);
  // The media type of a Content-Type value, lower-cased: "multipart/mixed"; "" when none.
  static std::string MediaType(std::string_view contentType);
  // A parameter of a Content-Type or Content-Disposition value by the grammar: the attribute in
  // any letter case, a quoted string or a token, comments passed over, RFC 2231's extended
  // value (Charset gets its charset) and continuations joined. False when it is not there.
  static bool FindParameter(std::string_view value, std::string_view attribute, std::string* bytes,
                            std::string* charset);
  // A name parameter's bytes as an item name in the name form: by Charset when it is one
  // known, else with its RFC 2047 encoded words decoded, and bytes outside them as UTF-8 when
  // they are that, else in the ANSI page.
  static std::string ItemNameOf(std::string_view bytes, const std::string& charset);

 private:
  std::string_view NextLine();
  bool AtEnd() const { return Pos >= end_; }
  bool Cut() const { return PartsCut || MessagesCut; }
  bool ReadHeaderBlock(TMailSpan* block);
  std::string FindHeaderValue(TMailSpan block, std::string_view name) const;
  // The messages from Pos on; the first starts with its "From " line when Envelope is set.
  void ParseMailbox(bool envelope);
  // Where the message whose "From " line ends at Start ends, and in Pos where the next one's
  // "From " line starts (the end of the text when none follows). ByLength: its Content-Length
  // said so.
  uint64_t MessageEnd(uint64_t start, bool envelopesOnly, bool* byLength);
  // True when every "From " line at a line start of the text is an envelope line, as in a
  // mailbox whose writer quotes "From " in bodies.
  bool EveryFromLineIsAnEnvelope() const;
  // The envelope line in [From, To) with a message's header block after it; To when none.
  uint64_t NextMessageIn(uint64_t from, uint64_t to) const;
  // One message from Pos to end_: its header block and its body.
  void ParseMessage(int depth, bool outermost);
  // True when the level ended at its own closing delimiter line.
  bool ParseMultipart(const std::string& boundary, bool digest, int depth);
  // A part of a multipart level; an attached message is read as a message.
  bool AddEntity(TMailSpan headers, TMailSpan body, bool message, int depth);
  bool AddPart(TMailSpan headers, TMailSpan body, bool mainBody);
  bool EndsEnclosingLevel(std::string_view line) const;
  template <typename Fn>
  void ForEachBodyLine(const TMailPart& part, std::string_view body, Fn fn) const;
  std::string_view Text(TMailSpan span) const { return text_.substr(span.Offset, span.Length); }

  std::unique_ptr<TFileView> file_;
  std::string_view text_;
  uint64_t end_ = 0;                    // where the message being read ends
  std::vector<std::string> enclosing_;  // the delimiter lines of the multipart levels open
  uint32_t message_ = 0;                // the mailbox message being read
  bool fromQuoted_ = false;             // that message's body lines ">From " are quoted
  uint64_t epilogue_ = 0;               // where the message's epilogue starts; 0 when it has none
  int attached_ = 0;                    // attached messages being read in place
};

}  // namespace ytk
