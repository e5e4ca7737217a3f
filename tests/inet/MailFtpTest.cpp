// The protocol texts of our SMTP and FTP clients: header values that cannot add headers, address
// lists, the message as sent after DATA, and the passive-mode reply.
#include "inet/qMailFtp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/text/QBase64.h"

namespace ytk {
namespace {

// A folder of its own for the attachment files, removed afterwards.
class AttachmentFiles {
 public:
  AttachmentFiles() {
    dir_ = std::filesystem::temp_directory_path() / ("ytk_mail_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
  }
  ~AttachmentFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path dir_;
};

TEST(SmtpText, HeaderValuesAndAddressLists) {
  EXPECT_EQ(SmtpHeaderText("Hi\r\nBcc: all@x\n"), "HiBcc: all@x");
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    V list;
  } cases[] = {
      {"a@x, b@y", {"a@x", "b@y"}},
      {" a@x ;; b@y,\r\nBcc: c@z ", {"a@x", "b@y", "Bcc: c@z"}},
      {"  ,  ", {}},
      {"", {}},
  };
  for (const auto& tc : cases) EXPECT_EQ(SmtpAddressList(tc.text), tc.list) << tc.text;
}

TEST(SmtpText, OneSubjectDoubledDotsAndAttachmentsInOrder) {
  TSmtpMessage m;
  m.From = "me@x\r\nX-Injected: 1";
  m.Recipients = {"a@x", "b@y"};
  m.Subject = "Report\r\nBcc: evil@z";
  m.Body = "line 1\n.starts with a dot\r\n..two\nend";
  const std::string plain = BuildSmtpData(m, "B");
  EXPECT_EQ(plain,
            "From: me@xX-Injected: 1\r\nTo: a@x, b@y\r\nSubject: ReportBcc: evil@z\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            "line 1\r\n..starts with a dot\r\n...two\r\nend\r\n");

  AttachmentFiles files;
  m.Attachments = {{"first.txt", files.Write("a", "abc")},
                   {"se\"cond.bin", files.Write("b", std::string("\0\xff", 2))}};
  const std::string mixed = BuildSmtpData(m, "BOUND");
  size_t subjects = 0;
  for (size_t p = mixed.find("Subject:"); p != std::string::npos; p = mixed.find("Subject:", p + 1)) ++subjects;
  EXPECT_EQ(subjects, 1u);
  EXPECT_NE(mixed.find("Content-Type: multipart/mixed; boundary=\"BOUND\"\r\n"), std::string::npos);
  const size_t first = mixed.find("filename=\"first.txt\"\r\n\r\nYWJj\r\n");
  const size_t second = mixed.find("filename=\"se_cond.bin\"\r\n\r\nAP8=\r\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(mixed.substr(mixed.size() - 11), "--BOUND--\r\n");
}

// Attachments are read and encoded block by block: the pieces stay small whatever the file's
// size, and the lines decode to the file's bytes, block edges included.
TEST(SmtpText, AttachmentsAreWrittenInPiecesThatDecodeToTheFile) {
  AttachmentFiles files;
  const size_t block = kSmtpPieceBytes / 78 * 57;
  const struct {
    const char* name;
    size_t bytes;
  } rows[] = {{"empty", 0}, {"one byte", 1}, {"one line", 57}, {"one block", block}, {"a block and a byte", block + 1},
              {"several blocks", 5 * block + 100}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string bytes(r.bytes, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 977);
    TSmtpMessage m;
    m.From = "me@x";
    m.Recipients = {"a@x"};
    m.Attachments = {{"big.bin", files.Write("big.bin", bytes)}};
    std::string whole;
    size_t largest = 0, pieces = 0;
    WriteSmtpData(m, "B", [&](std::string_view piece) {
      whole.append(piece);
      largest = std::max(largest, piece.size());
      ++pieces;
    });
    EXPECT_LE(largest, kSmtpPieceBytes);
    EXPECT_GE(pieces, 3 + r.bytes / block);
    EXPECT_EQ(whole, BuildSmtpData(m, "B"));
    const std::string head = "filename=\"big.bin\"\r\n\r\n";
    const size_t from = whole.find(head);
    const size_t to = whole.rfind("--B--\r\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string b64;
    for (size_t p = from + head.size(); p < to;) {
      const size_t eol = whole.find("\r\n", p);
      ASSERT_NE(eol, std::string::npos);
      EXPECT_LE(eol - p, 76u);
      b64.append(whole, p, eol - p);
      p = eol + 2;
    }
    EXPECT_EQ(DecodeBase64(b64), bytes);
  }
  // A file that has gone: the message is not sent as if it were whole.
  TSmtpMessage m;
  m.Attachments = {{"gone.bin", files.Write("gone.bin", "x") + ".missing"}};
  EXPECT_THROW(BuildSmtpData(m, "B"), EInetError);
}

TEST(FileBlocks, AFileIsHandedOverInBlocksAndAMissingOneIsFalse) {
  AttachmentFiles files;
  const std::string bytes(2 * kFileBlockBytes + 3, 'z');
  std::vector<size_t> sizes;
  std::string got;
  EXPECT_TRUE(StreamFile(files.Write("f", bytes), [&](std::string_view b) {
    sizes.push_back(b.size());
    got.append(b);
  }));
  EXPECT_EQ(sizes, (std::vector<size_t>{kFileBlockBytes, kFileBlockBytes, 3}));
  EXPECT_EQ(got, bytes);
  EXPECT_FALSE(StreamFile(files.Write("g", "") + ".missing", [](std::string_view) {}));
}

TEST(FtpText, PassiveReplies) {
  const struct {
    const char* reply;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"227 Entering Passive Mode (127,0,0,1,195,80).", true, "127.0.0.1", 50000},
      {"227 =10,1,2,3,0,21", true, "10.1.2.3", 21},
      {"227 Entering Passive Mode (127,0,0,1,300,1)", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1)", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,0,0)", false, "", 0},
      {"500 no", false, "", 0},
  };
  for (const auto& tc : cases) {
    std::string host;
    uint16_t port = 0;
    EXPECT_EQ(ParsePasvReply(tc.reply, &host, &port), tc.ok) << tc.reply;
    if (tc.ok) {
      EXPECT_EQ(host, tc.host);
      EXPECT_EQ(port, tc.port);
    }
  }
}

}  // namespace
}  // namespace ytk
