// The mapper under Wine with a real mingw library: relocated away from its image base, imports
// by name and ordinal, forwarders, TLS callback, a C++ exception inside, the entry's refusal,
// and the refusals of the digest rule and of 32-bit images.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "common/TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "engine/unpack/DLLUnit.h"
#include "engine/qAVKernel.h"

namespace ytk::dllunit {
namespace {

std::string TestLibrary() {
  std::string self = ytktest::SelfPath();
  std::string bytes;
  EXPECT_TRUE(ytktest::ReadFileBytes(self.substr(0, self.find_last_of("/\\") + 1) + "ytkmaptest.dll", bytes));
  return bytes;
}

class MapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test library's own import lies beside the test program, which the program's search
    // order (the system folder only) leaves out: the folder is added for these tests.
    std::string self = ytktest::SelfPath();
    std::wstring dir(self.begin(), self.begin() + static_cast<std::ptrdiff_t>(self.find_last_of("/\\")));
    cookie_ = AddDllDirectory(dir.c_str());
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
    saved_ = TrustedCodeLibDigests();
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t l) { lines.emplace_back(t, l); });
    image = TestLibrary();
    SetTrustedCodeLibDigests({CodeLibDigest(image)});
  }
  void TearDown() override {
    InitLogSystem();
    SetTrustedCodeLibDigests(saved_);
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (cookie_) RemoveDllDirectory(cookie_);
  }
  bool LogHas(const std::string& part) const {
    for (const auto& l : lines)
      if (l.first.find(part) != std::string::npos && l.second == kLogError) return true;
    return false;
  }

  std::string image;
  std::vector<std::pair<std::string, int32_t>> lines;

 private:
  std::vector<std::string> saved_;
  DLL_DIRECTORY_COOKIE cookie_ = nullptr;
};

using IntInt = int (*)(int, int);
using Int = int (*)(int);
using Str = const char* (*)();
using StrInt = const char* (*)(int);
using Count = int (*)();

TEST_F(MapperTest, MapsARealLibraryAndBindsItsExports) {
  IntInt add = nullptr, fwdOrdinal = nullptr;
  Int thrower = nullptr;
  Str name = nullptr, fwdName = nullptr;
  StrInt table = nullptr;
  Count attach = nullptr, tls = nullptr;
  void* missing = reinterpret_cast<void*>(1);
  TImportArray imports{{"MapTestAdd", reinterpret_cast<void**>(&add)},
                       {"MapTestThrow", reinterpret_cast<void**>(&thrower)},
                       {"MapTestName", reinterpret_cast<void**>(&name)},
                       {"FwdDepName", reinterpret_cast<void**>(&fwdName)},
                       {"FwdDepOrdinal", reinterpret_cast<void**>(&fwdOrdinal)},
                       {"MapTestTable", reinterpret_cast<void**>(&table)},
                       {"MapTestAttachCount", reinterpret_cast<void**>(&attach)},
                       {"MapTestTlsCount", reinterpret_cast<void**>(&tls)},
                       {"maptestadd", &missing}};  // names are compared case-sensitively
  TLibInfo info;
  ASSERT_TRUE(MapCodeLibrary(image, imports, info)) << (lines.empty() ? "" : lines.back().first);
  TImageLayout l;
  std::string why;
  ASSERT_TRUE(ParseImageLayout(image, &l, &why));
  EXPECT_NE(reinterpret_cast<uint64_t>(info.ImageBase), l.ImageBase);  // relocated
  EXPECT_EQ(GetModuleHandleA("ytkmaptest.dll"), nullptr);            // never loaded by the system
  ASSERT_TRUE(add && thrower && name && fwdName && fwdOrdinal && table && attach && tls);
  EXPECT_EQ(missing, reinterpret_cast<void*>(1));
  EXPECT_EQ(add(2, 3), 1005);                  // its import by ordinal
  EXPECT_STREQ(name(), "ytkmapdep");           // its import by name
  EXPECT_STREQ(fwdName(), "ytkmapdep");        // forwarded by name
  EXPECT_EQ(fwdOrdinal(1, 1), 1002);           // forwarded by ordinal
  EXPECT_EQ(thrower(41), 42);                  // thrown and caught inside the mapped image
  EXPECT_STREQ(table(1), "beta");              // a pointer table moved with the image
  EXPECT_EQ(attach(), 1);
  EXPECT_EQ(tls(), 1);
  EXPECT_NE(info.EntryProc, nullptr);
  // The import and both forwarders share one load of the library.
  EXPECT_EQ(info.UsedLibraries.size(), 3u) << "KERNEL32, msvcrt, ytkmapdep";
  size_t dep = 0;
  for (const std::string& n : info.UsedLibraries) dep += n.find("ytkmapdep") != std::string::npos;
  EXPECT_EQ(dep, 1u);
  EXPECT_NE(GetModuleHandleA("ytkmapdep.dll"), nullptr);
  EXPECT_TRUE(UnmapCodeLibrary(info));
  EXPECT_EQ(info.ImageBase, nullptr);
  EXPECT_EQ(GetModuleHandleA("ytkmapdep.dll"), nullptr);  // released with the image
}

TEST_F(MapperTest, EntryAnsweringFalseLeavesNothing) {
  Count attach = nullptr;
  SetEnvironmentVariableA("YTK_MAPTEST_REFUSE", "1");
  TLibInfo info;
  bool mapped = MapCodeLibrary(image, {{"MapTestAttachCount", reinterpret_cast<void**>(&attach)}}, info);
  SetEnvironmentVariableA("YTK_MAPTEST_REFUSE", nullptr);
  EXPECT_FALSE(mapped);
  EXPECT_EQ(info.ImageBase, nullptr);
  EXPECT_EQ(info.EntryProc, nullptr);
  EXPECT_EQ(attach, nullptr);
  EXPECT_TRUE(LogHas("$YTK3725 $YTK4190"));
  EXPECT_EQ(GetModuleHandleA("ytkmapdep.dll"), nullptr);
}

TEST_F(MapperTest, UntrustedAndThirtyTwoBitImagesAreRefused) {
  Count attach = nullptr;
  TImportArray imports{{"MapTestAttachCount", reinterpret_cast<void**>(&attach)}};
  {
    SCOPED_TRACE("a digest the program does not carry");
    SetTrustedCodeLibDigests({"0000000000000000000000000000000000000000"});
    TLibInfo info;
    EXPECT_FALSE(MapCodeLibrary(image, imports, info));
    EXPECT_EQ(info.ImageBase, nullptr);
    EXPECT_TRUE(LogHas("$YTK3725 $YTK4189 "));
  }
  {
    SCOPED_TRACE("one byte changed");
    SetTrustedCodeLibDigests({CodeLibDigest(image)});
    std::string changed = image;
    changed[changed.size() / 2] ^= 0x01;
    TLibInfo info;
    EXPECT_FALSE(MapCodeLibrary(changed, imports, info));
  }
  {
    SCOPED_TRACE("a 32-bit image, trusted or not");
    std::string pe32 = image;
    uint32_t lfa = 0;
    std::memcpy(&lfa, &pe32[0x3C], 4);
    pe32[lfa + 4] = 0x4C;  // i386
    pe32[lfa + 5] = 0x01;
    pe32[lfa + 24] = 0x0B;  // PE32 optional header
    pe32[lfa + 25] = 0x01;
    SetTrustedCodeLibDigests({CodeLibDigest(pe32)});
    TLibInfo info;
    lines.clear();
    EXPECT_FALSE(MapCodeLibrary(pe32, imports, info));
    EXPECT_EQ(info.ImageBase, nullptr);
    EXPECT_TRUE(LogHas("$YTK3725 $YTK4143"));
  }
  EXPECT_EQ(attach, nullptr);
}

}  // namespace
}  // namespace ytk::dllunit
