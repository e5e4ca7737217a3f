// The database updater against a loopback mirror started here, with a signing key made by the
// test; the update windows, their settings file and the scripts' silent update.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "LoopbackHttpServer.h"
#include "ProgramLanguage.h"
#include "ScreenshotRole.h"
#include "TestSigningKey.h"
#include "TestUtil.h"
#include "app/update/qAutoUpdate.h"
#include "app/update/uAutoUpdate.h"
#include "app/scan/uLast.h"
#include "archive/ZipWriter.h"
#include "core/text/QBase64.h"
#include "core/security/md5.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qThreadContext.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qScriptBases.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"
#include "forms/qFilterCmp.h"
#include "script/qUserScripting.h"

namespace ytk::app {
namespace {

using forms::TForm;
using ytktest::LoopbackServer;
using ytktest::TestSigningKey;

const TestSigningKey& MirrorKey() { return TestSigningKey::Shared(); }

std::string Md5Hex(const std::string& bytes) {
  TMD5Digest d;
  MD5OfBuffer(bytes.data(), bytes.size(), d);
  return MD5DigestToHex(d);
}

// The descriptors the record in Folder holds, verified with the mirror's key: the finished
// one and, after a "+", the pending one.
std::string Recorded(const std::string& folder) {
  TUpdateRecord r;
  if (!ReadUpdateRecord(folder, MirrorKey().PublicBase64(), nullptr, r)) return "<no record>";
  return r.Finished.Text + (r.Pending.Present() ? "+" + r.Pending.Text : "");
}

std::string Zip(const std::vector<std::pair<std::string, std::string>>& members) {
  archive::ZipWriter w;
  for (const auto& m : members) w.Add(m.first, ByteView(m.second.data(), m.second.size()));
  return w.Finish();
}

struct Entry {
  std::string name, bytes;
  std::string serverName = "";
  std::string md5 = "";  // empty: the bytes' digest
  std::string size = "";  // empty: the bytes' length
};

// Serial "": a descriptor from before serials.
std::string Descriptor(const std::vector<Entry>& files, const std::string& ytkAttrs = "",
                       const std::string& serial = "10") {
  std::string d = "<?xml version=\"1.0\"?>\r\n<YTK" + (serial.empty() ? "" : " Serial=\"" + serial + "\"") + ytkAttrs +
                  ">\r\n<BASE>\r\n";
  for (const Entry& e : files) {
    d += "<FILE Name=\"" + e.name + "\" MD5=\"" + (e.md5.empty() ? Md5Hex(e.bytes) : e.md5) + "\" Size=\"" +
         (e.size.empty() ? std::to_string(e.bytes.size()) : e.size) + "\"";
    if (!e.serverName.empty()) d += " ServerName=\"" + e.serverName + "\"";
    d += "/>\r\n";
  }
  return d + "</BASE>\r\n</YTK>\r\n";
}

std::string SignedArchive(const std::string& descriptor) {
  return Zip({{"file.dta", descriptor}, {"file.sig", MirrorKey().Sign(descriptor)}});
}

// Name -> bytes of every file directly in Folder.
std::map<std::string, std::string> Listing(const std::string& folder) {
  std::map<std::string, std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string bytes;
    ytktest::ReadFileBytes(folder + fd.cFileName, bytes);
    out[fd.cFileName] = bytes;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

// Every file below Folder by its path there, folders by theirs with a "\\".
std::vector<std::string> Tree(const std::string& folder, const std::string& below = "") {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + below + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out.push_back(below + name + "\\");
      for (const std::string& inner : Tree(folder, below + name + "\\")) out.push_back(inner);
    } else {
      out.push_back(below + name);
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

class UpdaterWin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MirrorKey().Ok()) << GetLastError();
    base_ = dir_.File("Base\\");
    CreateDirectoryA(base_.c_str(), nullptr);
    server_.On("/up/ytkupd.zip", [this](const std::string&, SOCKET s) {
      LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", archive_));
    });
  }
  // The mirror serves Bytes at /up/Name.
  void Serve(const std::string& name, const std::string& bytes) {
    server_.On("/up/" + name, [bytes](const std::string&, SOCKET s) {
      LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", bytes));
    });
  }
  void ServeRaw(const std::string& name, const std::string& answer) {
    server_.On("/up/" + name, [answer](const std::string&, SOCKET s) { LoopbackServer::Send(s, answer); });
  }
  void Put(const std::string& name, const std::string& bytes) { ASSERT_TRUE(ytktest::WriteFileBytes(base_ + name, bytes)); }

  bool Run(TYTKAutoUpdater& up, const std::string& key = "") {
    server_.ClearRequests();
    up.SourceURL = server_.Url("/up/");
    up.ProgramFolder = dir_.Path();
    up.ConnectionMode = 1;
    up.PublicKey = key.empty() ? MirrorKey().PublicBase64() : key;
    up.ProgramVersion = kUpdateProgramVersion;
    up.SetOnStep([this](int32_t s) { steps_.push_back(s); });
    steps_.clear();
    return up.Execute();
  }

  // Nothing of a run lies outside "Base\\": the files there, and any others the test made.
  std::vector<std::string> OutsideBase() {
    std::vector<std::string> out;
    for (const std::string& f : Tree(dir_.Path()))
      if (f.rfind("Base\\", 0) != 0) out.push_back(f);
    return out;
  }

  ytktest::TempDir dir_;
  LoopbackServer server_;
  std::string base_, archive_;
  std::vector<int32_t> steps_;
};

TEST_F(UpdaterWin, EverythingCurrentFetchesOnlyTheArchive) {
  Put("avbase.ytk", "signatures");
  Put("lang_EN.ytk", "texts");
  Entry a{"avbase.ytk", "signatures"};
  a.md5 = " " + AnsiLowerCase(Md5Hex(a.bytes)) + " ";  // any case, blanks around
  const std::string descriptor = Descriptor({a, {"lang_EN.ytk", "texts"}}, " MinVer=\"4.43\" CurVer=\"4.5\"");
  archive_ = SignedArchive(descriptor);
  TYTKAutoUpdater up;
  up.KeepArchive = true;
  EXPECT_TRUE(Run(up)) << up.ErrorText;
  EXPECT_EQ(up.Outcome, 1);
  EXPECT_DOUBLE_EQ(up.AvailableVersion, 4.5);
  EXPECT_EQ(server_.Paths(), std::vector<std::string>{"/up/ytkupd.zip"});
  EXPECT_EQ(steps_, (std::vector<int32_t>{1, 2, 3, 4}));
  // ExtUpdates keeps the archive beside the bases; what is there is recorded as this set.
  auto listing = Listing(base_);
  EXPECT_EQ(listing.erase(kUpdateRecordFile), 1u);
  EXPECT_EQ(listing, (std::map<std::string, std::string>{
                         {"avbase.ytk", "signatures"}, {"lang_EN.ytk", "texts"}, {"ytkupd.zip", archive_}}));
  EXPECT_EQ(Recorded(base_), descriptor);
  EXPECT_TRUE(OutsideBase().empty());
}

TEST_F(UpdaterWin, PartialSetFetchesOnlyWhatChanged) {
  Put("a.ytk", "same");
  Put("b.ytk", "old b");
  Put("keep.txt", "not in the set");
  ASSERT_TRUE(SetFileAttributesA((base_ + "b.ytk").c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string descriptor = Descriptor({{"a.ytk", "same"}, {"b.ytk", "new b"}, {"c.ytk", "new c", "c_v2.bin"}});
  archive_ = SignedArchive(descriptor);
  Serve("b.ytk", "new b");
  Serve("c_v2.bin", "new c");
  TYTKAutoUpdater up;
  int64_t announced = -1;
  std::vector<std::string> progressFiles;
  up.SetOnDownloadSize([&](int64_t n) { announced = n; });
  up.SetOnFileProgress([&](const std::string& f, int32_t, int32_t) {
    if (progressFiles.empty() || progressFiles.back() != f) progressFiles.push_back(f);
  });
  EXPECT_TRUE(Run(up)) << up.ErrorText;
  EXPECT_EQ(up.Outcome, 2);
  EXPECT_EQ(announced, 10);
  EXPECT_EQ(server_.Paths(), (std::vector<std::string>{"/up/ytkupd.zip", "/up/b.ytk", "/up/c_v2.bin"}));
  EXPECT_EQ(progressFiles, (std::vector<std::string>{"ytkupd.zip", "b.ytk", "c.ytk"}));
  auto listing = Listing(base_);
  EXPECT_EQ(listing.erase(kUpdateRecordFile), 1u);
  EXPECT_EQ(listing, (std::map<std::string, std::string>{
                         {"a.ytk", "same"}, {"b.ytk", "new b"}, {"c.ytk", "new c"}, {"keep.txt", "not in the set"}}));
  EXPECT_EQ(Recorded(base_), descriptor);
  EXPECT_TRUE(OutsideBase().empty());
}

// A set is installed whole or not at all: a download that fails leaves the old bases and no
// file anywhere, and the next run fetches the set again.
TEST_F(UpdaterWin, AFailedDownloadInstallsNothingAndTheRerunFetchesTheSet) {
  Put("a.ytk", "old a");
  const std::string descriptor = Descriptor({{"a.ytk", "new a"}, {"b.ytk", "new b"}});
  archive_ = SignedArchive(descriptor);
  Serve("a.ytk", "new a");
  ServeRaw("b.ytk", LoopbackServer::Answer("503 Busy", "later"));
  {
    TYTKAutoUpdater up;
    EXPECT_FALSE(Run(up));
    EXPECT_EQ(up.ErrorText, "$YTK0645 " + server_.Url("/up/") + "b.ytk: $YTK7421 503");
    EXPECT_EQ(Listing(base_), (std::map<std::string, std::string>{{"a.ytk", "old a"}}));
    EXPECT_TRUE(OutsideBase().empty());
  }
  Serve("b.ytk", "new b");
  TYTKAutoUpdater up;
  EXPECT_TRUE(Run(up)) << up.ErrorText;
  EXPECT_EQ(server_.Paths(), (std::vector<std::string>{"/up/ytkupd.zip", "/up/a.ytk", "/up/b.ytk"}));
  auto listing = Listing(base_);
  EXPECT_EQ(listing.erase(kUpdateRecordFile), 1u);
  EXPECT_EQ(listing, (std::map<std::string, std::string>{{"a.ytk", "new a"}, {"b.ytk", "new b"}}));
  EXPECT_EQ(Recorded(base_), descriptor);
}

TEST_F(UpdaterWin, FailuresGiveTheirTextAndLeaveTheBasesAlone) {
  const std::string body = "new b contents";
  const std::string good = Descriptor({{"b.ytk", body}});
  TestSigningKey otherKey;
  ASSERT_TRUE(otherKey.Ok());
  TestSigningKey weakKey(1024);
  struct Row {
    const char* name;
    std::string archive;
    std::string bServed;  // raw answer for b.ytk; empty: the body
    std::string error;
    std::string key = "";  // empty: the mirror's
  } rows[] = {
      {"archive missing (404)", "", "", "$YTK0659 " + server_.Url("/up/") + "ytkupd.zip: $YTK7421 404"},
      {"not an archive", "plain text", "", "$YTK0658"},
      {"no descriptor in it", Zip({{"other.txt", "x"}}), "", "$YTK0658"},
      {"unsigned", Zip({{"file.dta", good}}), "", "$YTK0658"},
      // A whole archive whose signature does not hold is refused as such, not called damaged.
      {"tampered descriptor", Zip({{"file.dta", Descriptor({{"b.ytk", "evil"}})}, {"file.sig", MirrorKey().Sign(good)}}),
       "", "$YTK7700"},
      {"signed with another key", Zip({{"file.dta", good}, {"file.sig", otherKey.Sign(good)}}), "", "$YTK7700"},
      {"signature of a key under 2048 bits", Zip({{"file.dta", good}, {"file.sig", weakKey.Sign(good)}}), "",
       "$YTK7700", weakKey.PublicBase64()},
      {"newer program needed", SignedArchive(Descriptor({{"b.ytk", body}}, " MinVer=\"4.44\"")), "",
       "$YTK1166 $YTK1107 4.44, $YTK0543"},
      {"no BASE", SignedArchive("<YTK MinVer=\"4.43\"></YTK>"), "", "$YTK0250"},
      {"parent step in a name", SignedArchive(Descriptor({{"..\\..\\ytk.exe", body}})), "", "$YTK0250"},
      {"mirror name with a folder", SignedArchive(Descriptor({{"b.ytk", body, "../../b.ytk"}})), "", "$YTK0250"},
      // The mirror's file by its address, and what really went wrong.
      {"file missing (404)", SignedArchive(good), LoopbackServer::Answer("404 Not Found", "gone"),
       "$YTK0645 " + server_.Url("/up/") + "b.ytk: $YTK7421 404"},
      {"file cut short", SignedArchive(good),
       "HTTP/1.1 200 OK\r\nContent-Length: 14\r\nConnection: close\r\n\r\nnew b",
       "$YTK0645 " + server_.Url("/up/") + "b.ytk: $YTK7422"},
      // The declared Size is for the progress: the longer file is fetched and its digest refuses it.
      {"file over its declared size", SignedArchive(good), LoopbackServer::Answer("200 OK", body + " and more"),
       "$YTK7420 " + server_.Url("/up/") + "b.ytk"},
      {"wrong digest", SignedArchive(good), LoopbackServer::Answer("200 OK", "new b contentz"),
       "$YTK7420 " + server_.Url("/up/") + "b.ytk"},
  };
  Put("b.ytk", "old b");
  const auto before = Listing(base_);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    archive_ = r.archive;
    if (r.archive.empty()) {
      ServeRaw("ytkupd.zip", LoopbackServer::Answer("404 Not Found", "no archive"));
    } else {
      Serve("ytkupd.zip", r.archive);
    }
    ServeRaw("b.ytk", r.bServed.empty() ? LoopbackServer::Answer("200 OK", body) : r.bServed);
    TYTKAutoUpdater up;
    up.KeepArchive = true;
    EXPECT_FALSE(Run(up, r.key));
    EXPECT_EQ(up.ErrorText, r.error);
    EXPECT_EQ(up.Outcome, 0);
    // The archive is kept only once its signature held.
    auto after = Listing(base_);
    const bool verified = r.error != "$YTK0658" && r.error != "$YTK7700" && r.error.rfind("$YTK0659", 0) != 0;
    EXPECT_EQ(after.erase("ytkupd.zip"), verified ? 1u : 0u);
    EXPECT_EQ(after, before);
    DeleteFileA((base_ + "ytkupd.zip").c_str());
    EXPECT_TRUE(OutsideBase().empty());
  }
}

// The list's Size only sizes the progress: a file whose signed digest holds is installed even
// when the list declares fewer bytes than it has (or none).
TEST_F(UpdaterWin, AFileLargerThanItsDeclaredSizeIsInstalledWhenItsDigestHolds) {
  const std::string body = "new b, longer than declared";
  for (const char* size : {"5", "0"}) {
    SCOPED_TRACE(size);
    Put("b.ytk", "old b");
    archive_ = SignedArchive(Descriptor({{"b.ytk", body, "", "", size}}, "", size[0] == '5' ? "10" : "11"));
    Serve("ytkupd.zip", archive_);
    Serve("b.ytk", body);
    TYTKAutoUpdater up;
    EXPECT_TRUE(Run(up)) << up.ErrorText;
    EXPECT_EQ(up.Outcome, 2);
    auto listing = Listing(base_);
    EXPECT_EQ(listing["b.ytk"], body);
  }
}

// Mode 4: the mirror, reached through the proxy, asks for its login; the settings' login
// answers, and the password shows in no text the run leaves.
TEST_F(UpdaterWin, Mode4LogsInToAMirrorThatAsksForIt) {
  const std::string body = "new b";
  archive_ = SignedArchive(Descriptor({{"b.ytk", body}}));
  auto guarded = [](const std::string& bytes) {
    return [bytes](const std::string& head, SOCKET s) {
      // "mirror:s3cret"
      if (head.find("\r\nAuthorization: Basic bWlycm9yOnMzY3JldA==\r\n") != std::string::npos) {
        LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", bytes));
      } else {
        LoopbackServer::Send(s, LoopbackServer::Answer("401 Unauthorized", "login first",
                                                       "WWW-Authenticate: Basic realm=\"mirror\"\r\n"));
      }
    };
  };
  server_.On("/up/ytkupd.zip", guarded(archive_));
  server_.On("/up/b.ytk", guarded(body));
  for (const char* password : {"wrong one", "s3cret"}) {
    SCOPED_TRACE(password);
    std::vector<std::string> logged;
    if (!ThreadCtx().Logger) InitLogSystem();
    const TLogger::LogEvent saved = ThreadCtx().Logger->OnLog;
    ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t) { logged.push_back(t); });
    const bool right = std::string(password) == "s3cret";
    TYTKAutoUpdater up;
    // One host per run: the system keeps a login it was given for the host it went to.
    up.SourceURL = std::string("http://ytk-mirror-") + (right ? "a" : "b") + ".invalid/up/";
    up.ProgramFolder = dir_.Path();
    up.ConnectionMode = 4;
    up.ProxyServer = "127.0.0.1:" + std::to_string(server_.Port());
    up.ProxyUser = "mirror";
    up.ProxyPassword = password;
    up.PublicKey = MirrorKey().PublicBase64();
    up.ProgramVersion = kUpdateProgramVersion;
    EXPECT_EQ(up.Execute(), right) << up.ErrorText;
    EXPECT_EQ(up.Outcome, right ? 2 : 0);
    EXPECT_EQ(up.ErrorText.find(password), std::string::npos);
    for (const std::string& l : logged) EXPECT_EQ(l.find(password), std::string::npos) << l;
    ThreadCtx().Logger->SetOnLog(saved);
  }
  EXPECT_EQ(Listing(base_)["b.ytk"], body);
}

std::string DatedBase(const std::string& body, double date) {
  TBaseWriteOptions o;
  o.Date = date;
  o.RecordCount = 1;
  return PackBaseFile(ByteView(body.data(), body.size()), o);
}

// A mirror in another's hands serves an older set, signed with the project's key as every set
// is: the serial the record keeps refuses it, as it does a set whose base is older than the one
// in use (the built-in bases count). Nothing is installed and the newer set stays recorded.
TEST_F(UpdaterWin, NoSetOrBaseOlderThanTheOneInUseIsTaken) {
  const double day = UnixTimeToBaseDate(static_cast<int64_t>(time(nullptr))) - 10;
  std::string container, error;
  ASSERT_TRUE(BuildContainer({{"daily.ytk", DatedBase("built-in daily", day)}}, 0x6B, container, &error)) << error;
  SetContainerSource([&container](ByteView* c) {
    *c = ByteView(container.data(), container.size());
    return true;
  });
  const std::string newMain = DatedBase("new signatures", day + 1);
  const std::string installed = Descriptor({{"main002.ytk", newMain}}, "", "20");
  archive_ = SignedArchive(installed);
  Serve("main002.ytk", newMain);
  {
    TYTKAutoUpdater up;
    ASSERT_TRUE(Run(up)) << up.ErrorText;
  }
  struct Row {
    const char* name;
    std::string serial;
    std::vector<Entry> files;
    std::string error;  // empty: taken
    int32_t outcome = 0;
  };
  const Row refused[] = {
      {"an older serial", "19", {{"main002.ytk", DatedBase("old signatures", day - 5)}}, "$YTK5401 19, $YTK5402 20"},
      {"the same serial with other files", "20", {{"main002.ytk", DatedBase("other", day + 2)}}, "$YTK5403 20"},
      {"a set from before serials", "", {{"main002.ytk", DatedBase("unnumbered", day + 2)}}, "$YTK5400"},
      {"a newer serial with a base older than the folder's", "21", {{"main002.ytk", DatedBase("older", day)}},
       "$YTK5404 main002.ytk " + FormatBaseDate(day) + ", $YTK5405 " + FormatBaseDate(day + 1)},
      {"a newer serial with a base older than the built-in one", "21", {{"daily.ytk", DatedBase("old daily", day - 1)}},
       "$YTK5404 daily.ytk " + FormatBaseDate(day - 1) + ", $YTK5405 " + FormatBaseDate(day)},
  };
  const auto before = Listing(base_);
  for (const Row& r : refused) {
    SCOPED_TRACE(r.name);
    archive_ = SignedArchive(Descriptor(r.files, "", r.serial));
    for (const Entry& e : r.files) Serve(e.name, e.bytes);
    TYTKAutoUpdater up;
    up.KeepArchive = true;
    EXPECT_FALSE(Run(up));
    EXPECT_EQ(up.ErrorText, r.error);
    EXPECT_EQ(Listing(base_), before) << "nothing installed, no refused archive kept";
    EXPECT_EQ(Recorded(base_), installed);
  }
  const Row taken[] = {
      {"the same set again", "20", {{"main002.ytk", newMain}}, "", 1},
      {"a newer set with a newer base", "21", {{"main002.ytk", DatedBase("newer signatures", day + 2)}}, "", 2},
  };
  for (const Row& r : taken) {
    SCOPED_TRACE(r.name);
    const std::string descriptor = Descriptor(r.files, "", r.serial);
    archive_ = SignedArchive(descriptor);
    for (const Entry& e : r.files) Serve(e.name, e.bytes);
    TYTKAutoUpdater up;
    EXPECT_TRUE(Run(up)) << up.ErrorText;
    EXPECT_EQ(up.Outcome, r.outcome);
    EXPECT_EQ(Listing(base_)["main002.ytk"], r.files[0].bytes);
    EXPECT_EQ(Recorded(base_), descriptor);
  }
  ResetContainerSource();
}

TEST_F(UpdaterWin, ALockedTargetKeepsItsOldFile) {
  Put("b.ytk", "old b");
  archive_ = SignedArchive(Descriptor({{"b.ytk", "new b"}}));
  Serve("b.ytk", "new b");
  HANDLE lock = CreateFileA((base_ + "b.ytk").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  TYTKAutoUpdater up;
  const bool ok = Run(up);
  CloseHandle(lock);
  EXPECT_FALSE(ok);
  EXPECT_EQ(up.ErrorText, "$YTK0251 - b.ytk");
  auto listing = Listing(base_);
  EXPECT_EQ(listing.erase(kUpdateRecordFile), 1u);
  EXPECT_EQ(listing, (std::map<std::string, std::string>{{"b.ytk", "old b"}}));
  // The set stays recorded as one that did not finish: its files count as installed once they
  // are in, the old file by no set.
  EXPECT_EQ(Recorded(base_), "+" + Descriptor({{"b.ytk", "new b"}}));
  EXPECT_TRUE(OutsideBase().empty());
}

#ifdef YTK_UPDATE_FIXTURE
// The archive and key the mirror's tooling (ytkdb update) wrote at build time.
TEST_F(UpdaterWin, TakesTheArchiveOfTheMirrorTooling) {
  std::string zip, pub;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_UPDATE_FIXTURE "\\ytkupd.zip", zip));
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_UPDATE_FIXTURE "\\mirror.pub", pub));
  archive_ = zip;
  Serve("one.ytk", "first database\n");
  Serve("two_srv.bin", "second database\n");
  TYTKAutoUpdater up;
  EXPECT_TRUE(Run(up, Trim(pub))) << up.ErrorText;
  EXPECT_EQ(up.Outcome, 2);
  // The built-in key is not the one of this archive.
  TYTKAutoUpdater builtIn;
  builtIn.SourceURL = server_.Url("/up/");
  builtIn.ProgramFolder = dir_.File("other\\");
  builtIn.ConnectionMode = 1;
  EXPECT_FALSE(builtIn.Execute());
  EXPECT_EQ(builtIn.ErrorText, "$YTK7700");
  auto listing = Listing(base_);
  EXPECT_EQ(listing.erase(kUpdateRecordFile), 1u);
  EXPECT_EQ(listing, (std::map<std::string, std::string>{{"one.ytk", "first database\n"},
                                                         {"two.ytk", "second database\n"}}));
  // The tooling writes the serial; the record keeps the set as the mirror signed it.
  TUpdateRecord record;
  ASSERT_TRUE(ReadUpdateRecord(base_, Trim(pub), nullptr, record));
  EXPECT_TRUE(record.Finished.Parsed.HasSerial);
  EXPECT_GT(record.Finished.Parsed.Serial, 20260101000000u);
  EXPECT_EQ(record.Finished.Parsed.Files.size(), 2u);
}
#endif

TEST(UpdatePasswordWin, SealedFormReadsBackAndTheOthersStillRead) {
  const std::string sealed = ProtectPassword("pr0xy pass");
  ASSERT_TRUE(StartsText(kProtectedPasswordMarker, sealed)) << sealed;
  EXPECT_EQ(sealed.find("pr0xy"), std::string::npos);
  EXPECT_EQ(UnprotectPassword(sealed), "pr0xy pass");
  EXPECT_EQ(UnprotectPassword(ScramblePassword("old form")), "old form");
  EXPECT_EQ(UnprotectPassword("typed"), "typed");
  // A blob that does not open gives no password, not the marker text.
  EXPECT_EQ(UnprotectPassword(std::string(kProtectedPasswordMarker) + "AAAA"), "");
}

// ---- the windows, the settings file and the silent update

class UpdateWindowWin : public UpdaterWin {
 protected:
  void SetUp() override {
    UpdaterWin::SetUp();
    forms::SetNoPersonMode(true);
    forms::SetUnansweredHook([this](const std::string& what) { unanswered_.push_back(what); });
    forms::ClearAnswers();
    ini_ = dir_.File("ytk.ini");
    SetUpdateSettingsFileForTest(ini_);
    WritePrivateProfileStringA("Update", "UpdateKey", MirrorKey().PublicBase64().c_str(), ini_.c_str());
    WritePrivateProfileStringA("Update", "MainMirror", server_.Url("/up/").c_str(), ini_.c_str());
    WritePrivateProfileStringA("Update", "ReserveMirror", server_.Url("/reserve/").c_str(), ini_.c_str());
    savedBase_ = BaseFolder;
    savedTemp_ = TempFolder;
    BaseFolder = base_;
    TempFolder = dir_.File("tmp\\");
    SetBaseReloadTrace([this](const char* s) { reloads_.push_back(s); });
  }
  void TearDown() override {
    SetBaseReloadTrace(nullptr);
    SetUpdateSettingsFileForTest("");
    BaseFolder = savedBase_;
    TempFolder = savedTemp_;
    EXPECT_TRUE(unanswered_.empty()) << unanswered_.front();
    EXPECT_EQ(forms::PendingModalAnswers(), 0u);
    forms::ClearAnswers();
  }
  std::string Ini(const char* key) {
    char buf[4096] = {};
    GetPrivateProfileStringA("Update", key, "<none>", buf, sizeof buf, ini_.c_str());
    return buf;
  }
  // The next message box: its text is kept and OK pressed.
  void AnswerBox(std::string* text) {
    forms::QueueModalAction([text](TForm& f) {
      auto* label = forms::FindControl<forms::TLabel>(f, "Message");
      *text = label ? label->Caption() : "<no message box>";
      f.SetModalResult(forms::mrOk);
    });
  }

  std::string ini_, savedBase_, savedTemp_;
  std::vector<std::string> unanswered_, reloads_;
};

TEST_F(UpdateWindowWin, SettingsFileValues) {
  struct Row {
    const char* name;
    const char* mode;
    std::string pass;
    uint8_t wantMode;
    std::string wantPass;
  } rows[] = {
      {"mode 7 counts as 0", "7", "", 0, ""},
      {"mode 258 is its low byte", "258", "", 2, ""},
      {"not a number", "x", "", 0, ""},
      {"plain password as it stands", "3", "plain words", 3, "plain words"},
      {"128-digit form", "4", ScramblePassword("scrambled"), 4, "scrambled"},
      {"sealed form", "3", ProtectPassword("sealed"), 3, "sealed"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WritePrivateProfileStringA("Update", "Mode", r.mode, ini_.c_str());
    WritePrivateProfileStringA("Update", "ProxyPass", r.pass.c_str(), ini_.c_str());
    const TUpdateSettings s = LoadUpdateSettings();
    EXPECT_EQ(s.Mode, r.wantMode);
    EXPECT_EQ(s.ProxyPassword, r.wantPass);
  }
}

TEST_F(UpdateWindowWin, SetupDialogKeepsOrSavesAsItsButtonsSay) {
  WritePrivateProfileStringA("Update", "Mode", "1", ini_.c_str());
  const std::string original = Ini("Mode");
  TUpdateSettings s{1, "", "", ""};
  // Cancel with "save" ticked: nothing anywhere.
  forms::QueueModalAction([](TForm& f) {
    auto& d = dynamic_cast<TAutoUpdateSetup&>(f);
    d.rgMode->ClickItem(3);
    d.edProxy->TypeText("proxy:8080");
    d.cbSaveSetup->Click();
    d.mbCancel->Click();
  });
  EXPECT_FALSE(ExecuteUpdateSetup(s));
  EXPECT_EQ(s.Mode, 1);
  EXPECT_EQ(Ini("Mode"), original);
  // OK without saving: the caller's copy only.
  forms::QueueModalAction([](TForm& f) {
    auto& d = dynamic_cast<TAutoUpdateSetup&>(f);
    d.rgMode->ClickItem(3);
    d.edProxy->TypeText("proxy:8080");
    d.edProxyUser->TypeText("me");
    d.edProxyPasswd->TypeText("secret!");
    d.mbOK->Click();
  });
  EXPECT_TRUE(ExecuteUpdateSetup(s));
  EXPECT_EQ(s.Mode, 3);
  EXPECT_EQ(s.Proxy, "proxy:8080");
  EXPECT_EQ(s.ProxyPassword, "secret!");
  EXPECT_EQ(Ini("Mode"), original);
  EXPECT_EQ(Ini("Proxy"), "<none>");
  // OK with saving: the file, the password sealed.
  forms::QueueModalAction([](TForm& f) {
    auto& d = dynamic_cast<TAutoUpdateSetup&>(f);
    EXPECT_EQ(d.edProxyPasswd->Text(), "secret!");
    d.cbSaveSetup->Click();
    d.mbOK->Click();
  });
  EXPECT_TRUE(ExecuteUpdateSetup(s));
  EXPECT_EQ(Ini("Mode"), "3");
  EXPECT_EQ(Ini("Proxy"), "proxy:8080");
  EXPECT_EQ(Ini("ProxyUser"), "me");
  EXPECT_EQ(Ini("ProxyPass").find("secret"), std::string::npos);
  EXPECT_EQ(LoadUpdateSettings().ProxyPassword, "secret!");
}

TEST_F(UpdateWindowWin, SetupEnablesTheEditsByMode) {
  forms::QueueModalAction([](TForm& f) {
    auto& d = dynamic_cast<TAutoUpdateSetup&>(f);
    // Opened on mode 4: everything enabled at once.
    EXPECT_TRUE(d.edProxyPasswd->Enabled());
    for (int mode : {0, 1, 2, 3, 4, 2}) {
      SCOPED_TRACE(mode);
      d.rgMode->ClickItem(mode);
      EXPECT_EQ(d.edProxy->Enabled(), mode >= 2);
      EXPECT_EQ(d.lbProxy->Enabled(), mode >= 2);
      EXPECT_EQ(d.edProxyUser->Enabled(), mode >= 3);
      EXPECT_EQ(d.edProxyPasswd->Enabled(), mode >= 3);
      EXPECT_EQ(d.lbProxyPasswd->Enabled(), mode >= 3);
    }
    d.mbCancel->Click();
  });
  TUpdateSettings s{4, "p:1", "u", "pw"};
  EXPECT_FALSE(ExecuteUpdateSetup(s));
  EXPECT_EQ(s.Mode, 4);
}

TEST_F(UpdateWindowWin, ConnectionTextNamesNoPassword) {
  struct Row {
    int mode;
    std::string text;
  } rows[] = {{0, "$YTK0319"},
              {1, "$YTK0880"},
              {2, "$YTK1140 \"p:1\""},
              {3, "$YTK1142 \"p:1\", $YTK0781=\"u\""},
              {4, "$YTK1141 \"p:1\", $YTK0781=\"u\""},
              {5, "$YTK0512"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    const std::string t = ConnectionModeText(r.mode, "p:1", "u", "pw-secret");
    EXPECT_EQ(t, TranslateStr(r.text));
    EXPECT_EQ(t.find("pw-secret"), std::string::npos);
  }
}

TEST_F(UpdateWindowWin, ReserveMirrorTwoTimesInTwenty) {
  int reserve = 0;
  for (int roll = 0; roll < 20; ++roll) {
    TAutoUpdate w([roll] { return roll; });
    if (w.cbSourceURL->ItemIndex() == 1) ++reserve;
  }
  EXPECT_EQ(reserve, 2);
  // An empty source takes the chosen mirror.
  archive_ = SignedArchive(Descriptor({}));
  server_.On("/reserve/ytkupd.zip", [this](const std::string&, SOCKET s) {
    LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", archive_));
  });
  TAutoUpdate w([] { return 19; });
  server_.ClearRequests();
  EXPECT_TRUE(w.DoUpdate(true, "", "", "", "", 1));
  EXPECT_EQ(server_.Paths(), std::vector<std::string>{"/reserve/ytkupd.zip"});
}

// A reserve mirror is one the settings name: without it every run goes to the main mirror and
// nowhere else. With it, a run whose mirror fails before installing anything tries the other
// one once, and the failure names each mirror and what went wrong there.
TEST_F(UpdateWindowWin, TheReserveMirrorIsOnlyTheNamedOneAndTheFallbackIsTriedOnce) {
  archive_ = SignedArchive(Descriptor({}));
  server_.On("/reserve/ytkupd.zip", [this](const std::string&, SOCKET s) {
    LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", archive_));
  });
  {
    SCOPED_TRACE("main mirror down, reserve named");
    ServeRaw("ytkupd.zip", LoopbackServer::Answer("503 Busy", "later"));
    TAutoUpdate w([] { return 0; });
    server_.ClearRequests();
    if (!ThreadCtx().Logger) InitLogSystem();
    const TLogger::LogEvent saved = ThreadCtx().Logger->OnLog;
    std::vector<std::string> logged;
    ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t) { logged.push_back(t); });
    EXPECT_TRUE(w.DoUpdate(true, "", "", "", "", 1)) << w.LastError;
    ThreadCtx().Logger->SetOnLog(saved);
    EXPECT_EQ(server_.Paths(), (std::vector<std::string>{"/up/ytkupd.zip", "/reserve/ytkupd.zip"}));
    // The update went through, but the mirror that is down is named, with what went wrong.
    const std::string said = "$YTK8250 " + server_.Url("/up/") + ": $YTK0659 " + server_.Url("/up/") +
                             "ytkupd.zip: $YTK7421 503; $YTK8251 " + server_.Url("/reserve/");
    EXPECT_NE(std::find(logged.begin(), logged.end(), said), logged.end()) << said;
  }
  {
    SCOPED_TRACE("both down");
    server_.On("/reserve/ytkupd.zip", [](const std::string&, SOCKET s) {
      LoopbackServer::Send(s, LoopbackServer::Answer("404 Not Found", "gone"));
    });
    TAutoUpdate w([] { return 19; });  // the reserve first
    server_.ClearRequests();
    EXPECT_FALSE(w.DoUpdate(true, "", "", "", "", 1));
    EXPECT_EQ(server_.Paths(), (std::vector<std::string>{"/reserve/ytkupd.zip", "/up/ytkupd.zip"}));
    EXPECT_EQ(w.LastError, "$YTK0659 " + server_.Url("/reserve/") + "ytkupd.zip: $YTK7421 404; $YTK0659 " +
                               server_.Url("/up/") + "ytkupd.zip: $YTK7421 503");
  }
  {
    SCOPED_TRACE("no reserve named");
    WritePrivateProfileStringA("Update", "ReserveMirror", nullptr, ini_.c_str());
    for (int roll = 0; roll < 20; ++roll) {
      TAutoUpdate w([roll] { return roll; });
      EXPECT_EQ(w.cbSourceURL->ItemCount(), 1);
      EXPECT_EQ(w.cbSourceURL->Text(), server_.Url("/up/"));
    }
    TAutoUpdate w([] { return 19; });
    server_.ClearRequests();
    EXPECT_FALSE(w.DoUpdate(true, "", "", "", "", 1));
    EXPECT_EQ(server_.Paths(), std::vector<std::string>{"/up/ytkupd.zip"});
  }
}

TEST_F(UpdateWindowWin, SilentUpdateRefusesAnUnknownModeWithoutARequest) {
  server_.ClearRequests();
  EXPECT_FALSE(RunSilentUpdate(server_.Url("/up/"), 5, "", "", ""));
  EXPECT_FALSE(RunSilentUpdate(server_.Url("/up/"), -1, "", "", ""));
  EXPECT_TRUE(server_.Paths().empty());
}

TEST_F(UpdateWindowWin, StepLabelsOneBoldAtATimeAndNoneAfter) {
  Put("a.ytk", "same");
  archive_ = SignedArchive(Descriptor({{"a.ytk", "same"}}, " CurVer=\"4.61\""));
  TAutoUpdate w([] { return 0; });
  std::vector<std::string> seen;  // per step: the bold labels' tags and the step bar
  w.AfterStep = [&](TAutoUpdate& u) {
    std::string s;
    for (forms::TLabel* l : {u.lbStep1, u.lbStep2, u.lbStep3, u.lbStep4})
      if (l->Font().Bold) s += std::to_string(l->Tag);
    seen.push_back(s + "/" + std::to_string(u.pbFullProgress->Position()));
  };
  std::string box;
  AnswerBox(&box);
  EXPECT_TRUE(w.DoUpdate(false, "", "", "", "", 1));
  EXPECT_EQ(seen, (std::vector<std::string>{"1/1", "2/2", "3/3", "4/4"}));
  for (forms::TLabel* l : {w.lbStep1, w.lbStep2, w.lbStep3, w.lbStep4}) EXPECT_FALSE(l->Font().Bold);
  EXPECT_EQ(w.pbFullProgress->Position(), 0);
  EXPECT_EQ(box, TranslateStr("$YTK0049. $YTK0552 \r\n$YTK0168 4.61"));
  EXPECT_TRUE(reloads_.empty());  // nothing installed, nothing reloaded
}

TEST_F(UpdateWindowWin, FailureBoxShowsTheErrorText) {
  archive_ = SignedArchive(Descriptor({{"a.ytk", "x"}}, " MinVer=\"9\""));
  TAutoUpdate w([] { return 0; });
  std::string box;
  AnswerBox(&box);
  EXPECT_FALSE(w.DoUpdate(false, "", "", "", "", 1));
  // The reserve mirror (no handler here) was tried after the main one.
  EXPECT_EQ(box, TranslateStr("$YTK0644 $YTK1166 $YTK1107 9.00, $YTK0543; $YTK0659 " + server_.Url("/reserve/") +
                              "ytkupd.zip: $YTK7421 404"));
}

// The logged-on user owns the temporary folder, where the downloads once waited: nothing of a
// run passes through it, so no file left there for a later run, and no file swapped in during
// a run, becomes the copy of the archive kept beside the bases.
TEST_F(UpdateWindowWin, NothingOfARunPassesThroughTheTemporaryFolder) {
  const std::string temp = TempFolder;
  ASSERT_TRUE(CreateDirectoryA(temp.c_str(), nullptr));
  StartOptions.KeepArchive = true;
  // A digest mismatch on the second file of a set, after the first was fetched whole.
  archive_ = SignedArchive(Descriptor({{"a.ytk", "new a"}, {"b.ytk", "new b"}}));
  Serve("a.ytk", "new a");
  Serve("b.ytk", "new c");
  {
    TAutoUpdate w([] { return 0; });
    EXPECT_FALSE(w.DoUpdate(true, "", "", "", "", 1));
    // The main mirror's file differs; the reserve mirror (not served here) was tried once too.
    EXPECT_EQ(w.LastError, "$YTK7420 " + server_.Url("/up/") + "b.ytk; $YTK0659 " + server_.Url("/reserve/") +
                               "ytkupd.zip: $YTK7421 404");
  }
  EXPECT_TRUE(Tree(temp).empty());
  // A forged archive put where the download was while the run goes on.
  Serve("b.ytk", "new b");
  const std::string forged = Zip({{"file.dta", "forged"}});
  TAutoUpdate w([] { return 0; });
  w.AfterStep = [&](TAutoUpdate& u) {
    if (u.Step != 3) return;
    CreateDirectoryA((temp + "YTK").c_str(), nullptr);
    ytktest::WriteFileBytes(temp + "YTK\\ytkupd.zip", forged);
  };
  EXPECT_TRUE(w.DoUpdate(true, "", "", "", "", 1)) << w.LastError;
  StartOptions.KeepArchive = false;
  EXPECT_EQ(Listing(base_)["ytkupd.zip"], archive_);
  EXPECT_EQ(Tree(temp), (std::vector<std::string>{"YTK\\", "YTK\\ytkupd.zip"})) << "the planted file only";
}

// "Database update failed" in a script's log gives the reason, as the window's box does.
TEST_F(UpdateWindowWin, AScriptsFailedUpdateNamesItsReason) {
  InstallUpdateForScripts();
  EngineContext& c = Ctx();
  if (!c.Logger) c.Logger = std::make_unique<TLogger>();
  const TLogger::LogEvent savedLog = c.Logger->OnLog;
  std::vector<std::string> log;
  c.Logger->SetOnLog([&log](const std::string& text, int32_t) { log.push_back(text); });
  const struct {
    const char* name;
    std::string archive;
    bool folderOpen;
    std::string reason;
  } rows[] = {
      {"a digest that differs", SignedArchive(Descriptor({{"b.ytk", "new b"}})), false,
       "$YTK7420 " + server_.Url("/up/") + "b.ytk"},
      {"a set from before serials", SignedArchive(Descriptor({{"b.ytk", "new b"}}, "", "")), false, "$YTK5400"},
      {"a program folder others can change", SignedArchive(Descriptor({{"b.ytk", "new b"}})), true,
       "$YTK5407 " + dir_.Path()},
  };
  Serve("b.ytk", "new c");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    archive_ = r.archive;
    log.clear();
    SetBaseFolderRefused(r.folderOpen);
    TYtkUserScript script;
    EXPECT_TRUE(script.ExecuteScriptText(
        "", "begin if not ExecuteAVUpdateEx('" + server_.Url("/up/") + "', 1, '', '', '') then OutRes := 'failed' end.",
        false, "t"))
        << script.LastErrorMessage;
    SetBaseFolderRefused(false);
    EXPECT_EQ(script.OutResult, "failed");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "$YTK0936: " + r.reason);
  }
  EXPECT_EQ(Listing(base_).count("b.ytk"), 0u);
  SetDatabaseUpdateHooks({});
  c.Logger->SetOnLog(savedLog);
}

TEST_F(UpdateWindowWin, SizeAndFileShowWhileDownloading) {
  archive_ = SignedArchive(Descriptor({{"big.ytk", std::string(3000, 'b')}}));
  Serve("big.ytk", std::string(3000, 'b'));
  TAutoUpdate w([] { return 0; });
  std::string size, fileDuringStep3;
  w.AfterStep = [&](TAutoUpdate& u) {
    if (u.Step == 4) {
      size = u.lbAnalizResult->Caption();
      fileDuringStep3 = u.lbCurrentFile->Caption();
    }
  };
  EXPECT_TRUE(w.DoUpdate(true, "", "", "", "", 1));
  // In the user's decimal separator, as other windows show sizes (a comma in the Russian locale).
  EXPECT_EQ(size, TranslateStr("$YTK1069 ") + "2" + forms::SystemDecimalSeparator() + "9" + TranslateStr(" $YTK1191)"));
  EXPECT_EQ(fileDuringStep3, "big.ytk");
  EXPECT_EQ(w.lbCurrentFile->Caption(), "");
  EXPECT_EQ(Listing(base_)["big.ytk"], std::string(3000, 'b'));
}

std::string ScriptsBase(const std::string& script) {
  std::vector<TYTKSysChkScript> scripts{{"updated", script}};
  std::string body, error;
  if (!WriteSysChkScripts(scripts, body, &error)) return "";
  TBaseWriteOptions opt;
  opt.Date = UnixTimeToBaseDate(time(nullptr)) + 1;  // newer than the program's own bases, as an update's are
  opt.RecordCount = 1;
  return PackBaseFile(body, opt);
}

TEST_F(UpdateWindowWin, ScriptUpdateInstallsAndReloadsInOrder) {
  const std::string newScripts = ScriptsBase("begin AddToLog('fresh') end.");
  ASSERT_FALSE(newScripts.empty());
  archive_ = SignedArchive(Descriptor({{"scripts.ytk", newScripts}, {"syscheck.ytk", newScripts}}));
  Serve("scripts.ytk", newScripts);
  Serve("syscheck.ytk", newScripts);
  // The thread's bases as the engine set-up would hold them (none loaded yet).
  EngineContext& c = Ctx();
  TStdScripts std_(base_);
  TSystemCheck check(base_);
  TBackupScripts backup(base_);
  auto saved = std::make_tuple(c.StdScripts, c.SystemCheck, c.BackupScripts);
  // Bases an earlier test's engine set-up left in this thread would be reloaded too.
  auto others = std::make_tuple(c.ParserAR, c.SystemIPU, c.SystemRepair, c.RootkitBase, c.KeyloggerBase,
                                c.MemScanBase, c.Decompress, c.FileSignCheck, c.KMBase);
  std::tie(c.ParserAR, c.SystemIPU, c.SystemRepair, c.RootkitBase, c.KeyloggerBase, c.MemScanBase, c.Decompress,
           c.FileSignCheck, c.KMBase) =
      std::make_tuple(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  c.StdScripts = &std_;
  c.SystemCheck = &check;
  c.BackupScripts = &backup;
  InstallUpdateForScripts();
  TYtkUserScript script;
  std::vector<std::string> log;
  if (!c.Logger) c.Logger = std::make_unique<TLogger>();
  const TLogger::LogEvent savedLog = c.Logger->OnLog;
  c.Logger->SetOnLog([&log](const std::string& text, int32_t) { log.push_back(text); });
  // Mode 3 through a proxy: the loopback server plays it for a host that does not exist.
  const std::string proxy = "127.0.0.1:" + std::to_string(server_.Port());
  const bool ran = script.ExecuteScriptText(
      "", "begin if ExecuteAVUpdateEx('http://mirror.invalid/up', 3, '" + proxy + "', 'me', 'pw-secret-9') then OutRes := 'ok' end.",
      false, "t");
  // The plain form takes the window's mirror, whichever of the two it picks, and finds
  // everything current now: nothing more is reloaded.
  WritePrivateProfileStringA("Update", "ReserveMirror", server_.Url("/up/").c_str(), ini_.c_str());
  const std::vector<std::string> firstReloads = reloads_;
  const std::string exOut = script.OutResult;
  const bool ranPlain = script.ExecuteScriptText("", "begin if ExecuteAVUpdate then OutRes := 'current' end.", false, "t");
  const std::string plainOut = script.OutResult;
  SetDatabaseUpdateHooks({});
  c.Logger->SetOnLog(savedLog);
  std::tie(c.StdScripts, c.SystemCheck, c.BackupScripts) = saved;
  std::tie(c.ParserAR, c.SystemIPU, c.SystemRepair, c.RootkitBase, c.KeyloggerBase, c.MemScanBase, c.Decompress,
           c.FileSignCheck, c.KMBase) = others;
  EXPECT_EQ(log, (std::vector<std::string>{"$YTK0275", "$YTK0696:" + ConnectionModeText(3, proxy, "me", ""),
                                           "$YTK0048  $YTK1102", "$YTK0276", "$YTK0048  $YTK1102"}));
  for (const std::string& line : log) EXPECT_EQ(line.find("pw-secret"), std::string::npos) << line;
  EXPECT_TRUE(ran) << script.LastErrorMessage;
  EXPECT_EQ(exOut, "ok");
  EXPECT_TRUE(ranPlain) << script.LastErrorMessage;
  EXPECT_EQ(plainOut, "current");
  EXPECT_EQ(reloads_, firstReloads);
  EXPECT_EQ(server_.Paths(), (std::vector<std::string>{"/up/ytkupd.zip", "/up/scripts.ytk", "/up/syscheck.ytk",
                                                       "/up/ytkupd.zip"}));
  EXPECT_EQ(reloads_, (std::vector<std::string>{"BackupScripts", "StdScripts", "SystemCheck"}));
  ASSERT_EQ(std_.Scripts.size(), 1u);
  EXPECT_EQ(std_.Scripts[0].Name, "updated");
  EXPECT_EQ(check.Scripts.size(), 1u);
}

// --child=update / --child=updatesetup <ready file> <done file> <CODE>: the update window in the
// middle of a run (step 3, the size announced, a file half fetched) and the settings dialog in
// mode 3, in language CODE, for the screenshot helper (tools/forms-screenshot ... update).
int ShowForScreenshot(const std::vector<std::string>& args, bool setup) {
  if (args.size() < 3) return 2;
  ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, args[2]);
  if (!lang.Loaded()) return 3;
  std::unique_ptr<TForm> form;
  if (setup) {
    auto d = std::make_unique<TAutoUpdateSetup>();
    d->rgMode->SetItemIndex(3);
    d->edProxy->SetText("proxy.example:3128");
    d->edProxyUser->SetText("tech");
    d->edProxyPasswd->SetText("secret");
    d->rgModeClick();
    form = std::move(d);
  } else {
    auto w = std::make_unique<TAutoUpdate>([] { return 0; });
    w->ceSetup->SetText(ConnectionModeText(2, "proxy.example:3128", "", ""));
    w->Show();
    w->StepChanged(3);
    w->DownloadSize(1843200);
    w->FileProgress("avbase.ytk", 600, 1000);
    form = std::move(w);
  }
  form->Show();
  ytktest::RunUntilDone(args[0], args[1]);
  form.reset();
  return 0;
}
const bool kUpdateRole = ytktest::RegisterChildRole("update", [](const std::vector<std::string>& a) {
  return ShowForScreenshot(a, false);
});
const bool kUpdateSetupRole = ytktest::RegisterChildRole("updatesetup", [](const std::vector<std::string>& a) {
  return ShowForScreenshot(a, true);
});

}  // namespace
}  // namespace ytk::app
