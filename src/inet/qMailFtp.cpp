/*
 * Builds the text of a mail message, streams files in blocks, and reads the address out of an FTP
 * passive reply, all without touching the network. Message text and file blocks leave through a
 * sink the caller supplies, so the same writer can feed a socket or fill a string. Header values
 * pass through one filter that removes line breaks, and attachments are read and encoded block by
 * block.
 */
#include "inet/qMailFtp.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "core/text/QBase64.h"
#include "core/files/qNameStream.h"
#include "core/text/qText.h"

namespace ytk {

std::string FtpAnonymousPassword = "anonymous@ytk.localhost";

std::string SmtpHeaderText(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

std::vector<std::string> SmtpAddressList(const std::string& text) {
  std::vector<std::string> out;
  std::string piece;
  // Line breaks go before trimming, and blank pieces are dropped: "a@x; ,b@x" gives two entries.
  auto flush = [&] {
    const std::string t = Trim(SmtpHeaderText(piece));
    if (!t.empty()) out.push_back(t);
    piece.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ';') flush();
    else piece += c;
  }
  // The last address has no separator after it, so it is still waiting in piece.
  flush();
  return out;
}

namespace {

// Body text with CR LF line ends and the leading dots of lines doubled.
std::string DataLines(const std::string& text) {
  std::string out;
  // True from the outset, so that a dot opening the very first line is doubled too.
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // CR is dropped and each LF writes the pair, so both LF and CR LF input end up as CR LF.
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  return out;
}

// Base64 lines of 76 characters take 57 bytes each: blocks of whole lines encode alone.
constexpr size_t kBase64LineBytes = 57;
// 78 * 1024 / 78 gives 1024 lines, so a block is 1024 * 57 = 58368 bytes and encodes to 79872
// characters, exactly kSmtpPieceBytes. As 57 is divisible by 3, base64 padding can occur only in
// the last block and the encoded blocks join without a seam.
constexpr size_t kAttachmentBlockBytes = kBase64LineBytes * (kSmtpPieceBytes / 78);
static_assert(kAttachmentBlockBytes / kBase64LineBytes * 78 <= kSmtpPieceBytes);

std::string Base64Lines(std::string_view bytes) {
  const std::string b64 = EncodeBase64(bytes);
  std::string out;
  out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
  for (size_t i = 0; i < b64.size(); i += 76) out.append(b64, i, 76).append("\r\n");
  return out;
}

// The file in blocks of BlockBytes, the last one shorter.
bool StreamBlocks(const std::string& path, size_t blockBytes, const TDataSink& out) {
  std::ifstream f(NameStreamPath(path), std::ios::binary);
  if (!f) return false;
  std::vector<char> block(blockBytes);
  for (;;) {
    // A short read at the end of the file sets the fail state but still delivers bytes, so gcount
    // is used before the state is tested. An empty file gives no block and counts as success.
    f.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize n = f.gcount();
    if (n > 0) out(std::string_view(block.data(), static_cast<size_t>(n)));
    if (f.bad()) return false;
    if (!f) return true;
  }
}

}  // namespace

bool StreamFile(const std::string& path, const TDataSink& out) { return StreamBlocks(path, kFileBlockBytes, out); }

void WriteSmtpData(const TSmtpMessage& m, const std::string& boundary, const TDataSink& out) {
  std::string to;
  for (const std::string& r : m.Recipients) to += (to.empty() ? "" : ", ") + SmtpHeaderText(r);
  std::string d = "From: " + SmtpHeaderText(m.From) + "\r\nTo: " + to + "\r\nSubject: " + SmtpHeaderText(m.Subject) +
                  "\r\nMIME-Version: 1.0\r\n";
  const std::string type = SmtpHeaderText(m.ContentType);
  if (m.Attachments.empty()) {
    d += "Content-Type: " + type + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + DataLines(m.Body);
    // The caller sends the closing dot next, and it must stand on a line of its own: a body "hi"
    // becomes "hi" with CR LF.
    if (d.size() < 2 || d.compare(d.size() - 2, 2, "\r\n") != 0) d += "\r\n";
    out(d);
    return;
  }
  d += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  d += "--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
       DataLines(m.Body) + "\r\n";
  out(d);
  for (const TSmtpAttachment& a : m.Attachments) {
    std::string name = SmtpHeaderText(a.FileName);
    // A quote or backslash would end or escape the quoted name in the two headers below.
    for (char& c : name)
      if (c == '"' || c == '\\') c = '_';
    out("--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
        "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n");
    if (!StreamBlocks(a.Path, kAttachmentBlockBytes, [&out](std::string_view block) { out(Base64Lines(block)); }))
      throw EInetError("attachment " + name + " cannot be read");
  }
  out("--" + boundary + "--\r\n");
}

std::string BuildSmtpData(const TSmtpMessage& m, const std::string& boundary) {
  std::string d;
  WriteSmtpData(m, boundary, [&d](std::string_view piece) { d.append(piece); });
  return d;
}

bool ParsePasvReply(const std::string& reply, std::string* host, uint16_t* port) {
  const size_t open = reply.find('(');
  // Without a bracket the search starts at position 4, past the reply code, so that 227 is not
  // taken for the first number.
  const size_t from = open == std::string::npos ? reply.find_first_of("0123456789", 4) : open + 1;
  if (from == std::string::npos) return false;
  unsigned v[6];
  if (std::sscanf(reply.c_str() + from, "%u,%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return false;
  for (unsigned x : v)
    if (x > 255) return false;
  *host = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
  *port = static_cast<uint16_t>(v[4] * 256 + v[5]);
  // The port is high byte times 256 plus low byte: 195,80 gives 49920 + 80 = 50000. Port 0 is
  // refused, though host and port have been written by then.
  return *port != 0;
}

}  // namespace ytk
