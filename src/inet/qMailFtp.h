// Our own SMTP and FTP clients over Winsock: what the script library's mail and upload
// functions need, no more (no TLS: the servers they talk to are the user's own).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

// A connection, protocol or local-file failure; the message says which step and what the peer
// answered. Passwords never appear in it.
class EInetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- SMTP ----

struct TSmtpAttachment {
  std::string FileName;  // as it appears in the message: the bare name
  std::string Path;      // the local file, read block by block while the message is written
};

struct TSmtpMessage {
  std::string From;
  std::vector<std::string> Recipients;
  std::string Subject;
  std::string Body;
  std::string ContentType = "text/plain; charset=windows-1251";
  std::vector<TSmtpAttachment> Attachments;
};

struct TSmtpSettings {
  std::string Host;
  uint16_t Port = 25;
  std::string Agent = "YTK";  // the name given in EHLO/HELO
  bool Authenticate = false;  // AUTH LOGIN with User and Password
  std::string User;
  std::string Password;
  uint32_t TimeoutMs = 30000;
};

// CR and LF removed: a header value can never start another header.
std::string SmtpHeaderText(const std::string& text);
// A comma (or semicolon) separated address list: trimmed, empty pieces dropped, CR/LF removed.
std::vector<std::string> SmtpAddressList(const std::string& text);
// The message as sent after DATA (headers, one Subject header, a MIME multipart when there are
// attachments, base64 for them), CR LF line ends, lines starting with "." doubled, without the
// closing ".". Boundary separates the parts. It is handed to Out piece by piece, no piece longer
// than kSmtpPieceBytes except the headers, so an attachment never sits in memory whole.
// Raises EInetError when an attachment cannot be read.
constexpr size_t kSmtpPieceBytes = 78 * 1024;  // 1024 base64 lines with their CR LF
using TDataSink = std::function<void(std::string_view piece)>;
void WriteSmtpData(const TSmtpMessage& message, const std::string& boundary, const TDataSink& out);
// The same message as one text.
std::string BuildSmtpData(const TSmtpMessage& message, const std::string& boundary);

// Windows only. Connects, greets, authenticates when asked, sends the message and quits.
// Raises EInetError on any failure.
void SendSmtpMessage(const TSmtpSettings& settings, const TSmtpMessage& message);

// ---- FTP ----

// The anonymous login's password, an e-mail-form text.
extern std::string FtpAnonymousPassword;

struct TFtpSettings {
  std::string Host;
  uint16_t Port = 21;
  std::string User;  // empty: "anonymous" with FtpAnonymousPassword
  std::string Password;
  bool Passive = false;
  uint32_t TimeoutMs = 30000;
};

// The address and port of a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" reply; false when
// the reply holds no such group.
bool ParsePasvReply(const std::string& reply, std::string* host, uint16_t* port);

// Reads the file in blocks of kFileBlockBytes (the last one shorter), each handed to Out; false when it cannot be opened or a
// read fails (what was handed over stays handed over).
constexpr size_t kFileBlockBytes = 64 * 1024;
bool StreamFile(const std::string& path, const TDataSink& out);

// Windows only. Logs in, changes to Folder when it is not empty, and stores the local file as
// RemoteName in binary mode (a new upload, not an append), sending it block by block. Raises
// EInetError on any failure, a file that cannot be opened before anything is sent.
void FtpStoreFile(const TFtpSettings& settings, const std::string& folder, const std::string& remoteName,
                  const std::string& localFile);

}  // namespace ytk
