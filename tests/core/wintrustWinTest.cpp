// Signature checks through WinTrust under Wine: unsigned files, the levels, missing files.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "TestUtil.h"
#include "core/security/qSignCheck.h"
#include "core/security/wintrust.h"

using namespace ytk;

namespace {

TEST(WinTrustWin, LevelsOnAnUnsignedFile) {
  ASSERT_TRUE(WinTrustAvailable());
  // This test program is built unsigned and no catalogue lists it.
  const std::string unsigned_exe = ytktest::SelfPath();
  uint64_t calls = WinVerifyTrustCallCount();
  EXPECT_FALSE(CheckFileInCatalog(unsigned_exe, 0));
  EXPECT_FALSE(CheckFileInCatalog(unsigned_exe, 1));
  EXPECT_EQ(WinVerifyTrustCallCount(), calls) << "levels 0 and 1 never ask the trust provider";
  EXPECT_FALSE(CheckFileInCatalog(unsigned_exe, 2));
  EXPECT_EQ(WinVerifyTrustCallCount(), calls + 1) << "level 2 verifies the embedded signature";

  const int32_t saved = WinTrustLevel;
  WinTrustLevel = 0;
  calls = WinVerifyTrustCallCount();
  EXPECT_FALSE(CheckFileInCatalog(unsigned_exe, -1));
  WinTrustLevel = 2;
  EXPECT_FALSE(CheckFileInCatalog(unsigned_exe, -1));
  EXPECT_EQ(WinVerifyTrustCallCount(), calls + 1) << "-1 takes WinTrustLevel";
  WinTrustLevel = saved;

  ytktest::TempDir dir;
  calls = WinVerifyTrustCallCount();
  for (int level : {1, 2, 3}) EXPECT_FALSE(CheckFileInCatalog(dir.File("missing.exe"), level));
  EXPECT_FALSE(CheckFileInCatalog(dir.Path(), 2)) << "a folder is no file";
  EXPECT_EQ(WinVerifyTrustCallCount(), calls);
}

TEST(WinTrustWin, SignInfoOfAnUnsignedFile) {
  TCheckResult r;
  r.ProgramName = "stale";
  const std::string file = ytktest::SelfPath();
  EXPECT_FALSE(GetFileSignInfo(file, r));
  EXPECT_EQ(r.FileName, file);
  EXPECT_FALSE(r.Trusted);
  EXPECT_FALSE(r.Signed);
  EXPECT_EQ(r.ProgramName, "");
  EXPECT_EQ(r.Signer.SerialNumber, "");
  EXPECT_EQ(r.SigningTime, 0);
  ytktest::TempDir dir;
  EXPECT_FALSE(GetFileSignInfo(dir.File("missing.exe"), r));
  EXPECT_FALSE(r.Signed);
}

TEST(WinTrustWin, SerialTextIsMostSignificantByteFirst) {
  const unsigned char serial[] = {0x01, 0x02, 0x03};
  EXPECT_EQ(SerialToText(serial, 3), "030201");
  const unsigned char one[] = {0xAB};
  EXPECT_EQ(SerialToText(one, 1), "AB");
  EXPECT_EQ(SerialToText(nullptr, 0), "");
}

}  // namespace

namespace {

// Signed at build time by osslsigncode with a self-signed certificate of serial 01 02 03.
TEST(WinTrustWin, SignInfoOfASignedFixture) {
  const std::string self = ytktest::SelfPath();
  const std::string file = self.substr(0, self.find_last_of('\\') + 1) + "ytkfixture-signed.dll";
  if (!ytktest::FileExists(file)) {
    // On CI the build has the tools (it fails without them), so a missing file is a fault.
    if (ytktest::OnCI()) FAIL() << "no signed fixture " << file;
    GTEST_SKIP() << "osslsigncode or openssl missing at build time";
  }
  TCheckResult r;
  EXPECT_TRUE(GetFileSignInfo(file, r));
  EXPECT_TRUE(r.Signed);
  const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  if (!wine) {
    EXPECT_FALSE(r.Trusted) << "a self-signed certificate has no trusted root";
    EXPECT_EQ(r.ProgramName, "Ytk fixture");
  } else {
    // Wine 8 accepts the self-signed root and does not decode the ASCII form of the program
    // name that osslsigncode writes; both are checked on Windows only.
    std::printf("[  NOTE    ] under Wine: Trusted=%d ProgramName=\"%s\"\n", r.Trusted, r.ProgramName.c_str());
  }
  EXPECT_EQ(r.MoreInfoLink, "https://example.invalid/more");
  EXPECT_EQ(r.Signer.SerialNumber, "010203");
  EXPECT_EQ(r.Signer.SubjectName, "Ytk Test Signer");
  EXPECT_EQ(r.Signer.IssuerName, "Ytk Test Signer");
  // No time-stamp: no counter-signer and no signing time, and still a full answer.
  EXPECT_EQ(r.CounterSigner.SerialNumber, "");
  EXPECT_EQ(r.SigningTime, 0);
}

}  // namespace
