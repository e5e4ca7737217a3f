// The protocol texts of our SMTP and FTP clients: header values that cannot add headers, address
// lists, the message as sent after DATA, and the passive-mode reply.
#include "inet/qMailFtp.h"

#include <gtest/gtest.h>

namespace ytk {
namespace {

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

  m.Attachments = {{"first.txt", "abc"}, {"se\"cond.bin", std::string("\0\xff", 2)}};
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
