#include "inet/qMailFtp.h"

#include <cstdio>

#include "core/QBase64.h"
#include "core/qText.h"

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
  auto flush = [&] {
    const std::string t = Trim(SmtpHeaderText(piece));
    if (!t.empty()) out.push_back(t);
    piece.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ';') flush();
    else piece += c;
  }
  flush();
  return out;
}

namespace {

// Body text with CR LF line ends and the leading dots of lines doubled.
std::string DataLines(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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

std::string Base64Lines(const std::string& bytes) {
  const std::string b64 = EncodeBase64(bytes);
  std::string out;
  for (size_t i = 0; i < b64.size(); i += 76) out += b64.substr(i, 76) + "\r\n";
  return out;
}

}  // namespace

std::string BuildSmtpData(const TSmtpMessage& m, const std::string& boundary) {
  std::string to;
  for (const std::string& r : m.Recipients) to += (to.empty() ? "" : ", ") + SmtpHeaderText(r);
  std::string d = "From: " + SmtpHeaderText(m.From) + "\r\nTo: " + to + "\r\nSubject: " + SmtpHeaderText(m.Subject) +
                  "\r\nMIME-Version: 1.0\r\n";
  const std::string type = SmtpHeaderText(m.ContentType);
  if (m.Attachments.empty()) {
    d += "Content-Type: " + type + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + DataLines(m.Body);
  } else {
    d += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    d += "--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         DataLines(m.Body) + "\r\n";
    for (const TSmtpAttachment& a : m.Attachments) {
      std::string name = SmtpHeaderText(a.FileName);
      for (char& c : name)
        if (c == '"' || c == '\\') c = '_';
      d += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
           "\"\r\n\r\n" + Base64Lines(a.Bytes);
    }
    d += "--" + boundary + "--\r\n";
  }
  if (d.size() < 2 || d.compare(d.size() - 2, 2, "\r\n") != 0) d += "\r\n";
  return d;
}

bool ParsePasvReply(const std::string& reply, std::string* host, uint16_t* port) {
  const size_t open = reply.find('(');
  const size_t from = open == std::string::npos ? reply.find_first_of("0123456789", 4) : open + 1;
  if (from == std::string::npos) return false;
  unsigned v[6];
  if (std::sscanf(reply.c_str() + from, "%u,%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return false;
  for (unsigned x : v)
    if (x > 255) return false;
  *host = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
  *port = static_cast<uint16_t>(v[4] * 256 + v[5]);
  return *port != 0;
}

}  // namespace ytk
