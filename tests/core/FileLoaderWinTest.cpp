// The HTTP loader against a loopback server started here, one handler per case.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/net/FileLoader.h"
#include "LoopbackHttpServer.h"
#include "TestUtil.h"

namespace {

using ytktest::LoopbackServer;

bool HasHeader(const std::string& head, const std::string& name) {
  return head.find("\r\n" + name + ":") != std::string::npos;
}

class FileLoaderWin : public ::testing::Test {
 protected:
  void SetUp() override {
    body_.resize(5000);
    for (size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>('a' + i % 26);
    server_.On("/ok", [this](const std::string&, SOCKET s) {
      LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", body_));
    });
    server_.On("/empty", [](const std::string&, SOCKET s) {
      LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", ""));
    });
    server_.On("/missing", [](const std::string&, SOCKET s) {
      LoopbackServer::Send(s, LoopbackServer::Answer("404 Not Found", "not here"));
    });
    server_.On("/secret", [](const std::string&, SOCKET s) {
      LoopbackServer::Send(s, LoopbackServer::Answer("401 Unauthorized", "who are you",
                                                     "WWW-Authenticate: Basic realm=\"ytk\"\r\n"));
    });
    server_.On("/cut", [this](const std::string&, SOCKET s) {
      LoopbackServer::Send(s, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" +
                                  body_.substr(0, 1000));
    });
    // The proxy case: the server plays the proxy and wants its credentials.
    server_.On("/viaproxy", [](const std::string& head, SOCKET s) {
      if (!HasHeader(head, "Proxy-Authorization")) {
        LoopbackServer::Send(s, LoopbackServer::Answer("407 Proxy Authentication Required", "pay up",
                                                       "Proxy-Authenticate: Basic realm=\"p\"\r\n"));
      } else {
        LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", "through"));
      }
    });
    loader_.SetOnProgress([this](ytk::TCustomFileLoader*, int32_t pos, int32_t total) {
      progress_.push_back(pos);
      totals_.push_back(total);
    });
  }

  std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ytktest::ReadFileBytes(path, bytes)) << path;
    return bytes;
  }

  LoopbackServer server_;
  ytk::THTTPFileLoader loader_;
  ytktest::TempDir dir_;
  std::string body_;
  std::vector<int32_t> progress_, totals_;
};

TEST_F(FileLoaderWin, WholeBodyWithProgressPerBlock) {
  loader_.SetProxyMode(1);
  loader_.SetProxyServer("127.0.0.1:1");  // direct mode must not use it
  ASSERT_TRUE(ytktest::WriteFileBytes(dir_.File("f.bin"), "old"));
  EXPECT_TRUE(loader_.Download(server_.Url("/ok"), dir_.File("f.bin"), 5000));
  EXPECT_EQ(loader_.Status, ytk::kLoadTransferring);
  EXPECT_EQ(loader_.HttpStatus, 200u);
  EXPECT_EQ(Read(dir_.File("f.bin")), body_);
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.front(), 0);
  EXPECT_EQ(progress_.back(), 5000);
  for (size_t i = 1; i < progress_.size(); ++i) EXPECT_GT(progress_[i], progress_[i - 1]);
  for (int32_t t : totals_) EXPECT_EQ(t, 5000);
}

TEST_F(FileLoaderWin, AnswersByCase) {
  struct Row {
    const char* name;
    const char* path;
    bool ok;
    uint32_t http;
    std::string file;
  } rows[] = {
      {"empty body", "/empty", true, 200, ""},
      {"404 keeps the body but fails", "/missing", false, 404, "not here"},
      {"401 in mode 1", "/secret", false, 401, "who are you"},
      {"cut mid-body", "/cut", false, 200, body_.substr(0, 1000)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    loader_.SetProxyMode(1);
    const std::string target = dir_.File("case.bin");
    EXPECT_EQ(loader_.Download(server_.Url(row.path), target, 0), row.ok);
    EXPECT_EQ(loader_.HttpStatus, row.http);
    EXPECT_EQ(Read(target), row.file);
  }
}

TEST_F(FileLoaderWin, UnreachableRetriesAndLeavesNoFile) {
  // A port nobody listens on: bind one, learn it, close it.
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x";
  ASSERT_TRUE(ytktest::WriteFileBytes(dir_.File("old.bin"), "old"));
  loader_.SetProxyMode(1);
  EXPECT_FALSE(loader_.Download(url, dir_.File("old.bin"), 7));
  EXPECT_EQ(loader_.Status, ytk::kLoadRetryingUrl);
  EXPECT_NE(loader_.LastError, 0u);
  EXPECT_FALSE(ytktest::FileExists(dir_.File("old.bin")));
  EXPECT_EQ(progress_, std::vector<int32_t>{0});
}

TEST_F(FileLoaderWin, ProxyAuthenticationResendsOnce) {
  // The system may take a round of its own for the Basic challenge, so a re-send shows as at
  // least one more request, the last one with credentials.
  struct Row {
    const char* name;
    uint8_t mode;
    const char* user;
  } rows[] = {
      {"mode 2 keeps the proxy's page", 2, "u"},
      {"mode 3 with user", 3, "u"},
      {"mode 3 password only", 3, ""},
      {"mode 4 with user", 4, "u"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ytk::THTTPFileLoader loader;
    loader.SetProxyMode(row.mode);
    loader.SetProxyServer("127.0.0.1:" + std::to_string(server_.Port()));
    loader.SetProxyUser(row.user);
    loader.SetProxyPassword("pw");
    const size_t before = server_.Requests().size();
    const std::string target = dir_.File("proxy.bin");
    // The host is never resolved: the proxy gets the whole URL.
    const bool ok = loader.Download("http://ytk-update.invalid/viaproxy", target, 0);
    const auto reqs = server_.Requests();
    EXPECT_EQ(loader.Status, ytk::kLoadTransferring);
    if (row.mode == 2) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(loader.HttpStatus, 407u);
      EXPECT_EQ(Read(target), "pay up");
      EXPECT_EQ(reqs.size() - before, 1u);
    } else if (*row.user != 0) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(Read(target), "through");
      EXPECT_GE(reqs.size() - before, 2u);
      EXPECT_TRUE(HasHeader(reqs.back(), "Proxy-Authorization"));
    } else {
      // Sent again; whether a password without a user authenticates is the system's call (Wine
      // sends no Basic header then), and the file and answer follow what came back.
      EXPECT_GE(reqs.size() - before, 2u);
      EXPECT_EQ(ok, loader.HttpStatus == 200u);
      EXPECT_EQ(Read(target), ok ? "through" : "pay up");
    }
  }
}

TEST_F(FileLoaderWin, Mode4AnswersTheServersLoginRequestWithTheSettingsLogin) {
  // The server plays proxy and mirror at once: the mirror wants its own login.
  server_.On("/login", [](const std::string& head, SOCKET s) {
    if (head.find("\r\nAuthorization: Basic bWlycm9yOnMzY3JldA==\r\n") != std::string::npos) {
      LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", "welcome"));
    } else {
      LoopbackServer::Send(s, LoopbackServer::Answer("401 Unauthorized", "who are you",
                                                     "WWW-Authenticate: Basic realm=\"mirror\"\r\n"));
    }
  });
  // One host per case: the system keeps a login it was given for the host it went to.
  struct Row {
    const char* name;
    const char* password;
    bool ok;
    const char* url;
  } rows[] = {{"right login", "s3cret", true, "http://ytk-mirror-1.invalid/login"},
              {"wrong password", "guess", false, "http://ytk-mirror-2.invalid/login"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ytk::THTTPFileLoader loader;
    loader.SetProxyMode(4);
    loader.SetProxyServer("127.0.0.1:" + std::to_string(server_.Port()));
    loader.SetProxyUser("mirror");
    loader.SetProxyPassword(row.password);
    const size_t before = server_.Requests().size();
    const std::string target = dir_.File("login.bin");
    EXPECT_EQ(loader.Download(row.url, target, 0), row.ok);
    EXPECT_EQ(loader.Status, ytk::kLoadTransferring);
    EXPECT_EQ(loader.HttpStatus, row.ok ? 200u : 401u);
    EXPECT_EQ(Read(target), row.ok ? "welcome" : "who are you");
    const auto reqs = server_.Requests();
    ASSERT_GE(reqs.size() - before, 2u) << "sent again with the login";
    EXPECT_FALSE(HasHeader(reqs[before], "Authorization")) << "nothing before the server asks";
    EXPECT_TRUE(HasHeader(reqs.back(), "Authorization"));
  }
  // Without mode 4 a login request is the answer, as any other.
  ytk::THTTPFileLoader plain;
  plain.SetProxyMode(3);
  plain.SetProxyServer("127.0.0.1:" + std::to_string(server_.Port()));
  plain.SetProxyUser("mirror");
  plain.SetProxyPassword("s3cret");
  const size_t before = server_.Requests().size();
  EXPECT_FALSE(plain.Download("http://ytk-mirror-3.invalid/login", dir_.File("plain.bin"), 0));
  EXPECT_EQ(plain.HttpStatus, 401u);
  EXPECT_EQ(server_.Requests().size() - before, 1u);
}

}  // namespace

TEST(FileLoaderCap, LongerAnswersFailWithTheirBytesCut) {
  LoopbackServer server;
  const std::string body(5000, 'x');
  server.On("/sized", [&](const std::string&, SOCKET s) { LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", body)); });
  // No length announced: only the bytes as they come can tell.
  server.On("/unsized", [&](const std::string&, SOCKET s) {
    LoopbackServer::Send(s, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
  });
  ytktest::TempDir dir;
  struct Row {
    const char* path;
    uint64_t cap;
    bool ok;
  } rows[] = {{"/sized", 4999, false}, {"/sized", 5000, true}, {"/unsized", 4999, false},
              {"/unsized", 5000, true}, {"/unsized", 0, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.path) + " cap " + std::to_string(r.cap));
    ytk::THTTPFileLoader loader;
    loader.SetProxyMode(1);
    loader.MaxBytes = r.cap;
    EXPECT_EQ(loader.Download(server.Url(r.path), dir.File("c.bin"), 0), r.ok);
    if (!r.ok) {
      EXPECT_EQ(loader.LastError, static_cast<uint32_t>(ERROR_FILE_TOO_LARGE));
    }
    std::string got;
    ytktest::ReadFileBytes(dir.File("c.bin"), got);
    EXPECT_LE(got.size(), r.cap == 0 ? body.size() : r.cap);
  }
}
