// Under Wine: the extract base the build made with ytkdb is read, its RAR library mapped from
// memory, and hand-built RAR 4 and RAR 5 archives (plain and self-extracting, stored and of the
// older methods) give their items through it; a library whose digest the program does not carry
// is refused.
#include <windows.h>

#include <gtest/gtest.h>

#include "EngineTestUtil.h"
#include "TestSigningKey.h"
#include "archive/Deflate.h"
#include "archive/Rar15TestEncoder.h"
#include "archive/Rar20TestEncoder.h"
#include "archive/RarTestData.h"
#include "archive/UnrarLib.h"
#include "engine/bases/qAntivirus.h"
#include "common/TestUtil.h"
#include "core/security/md5.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qUpdateRecord.h"
#include "engine/unpack/DLLUnit.h"
#include "engine/unpack/UnRAR.h"
#include "engine/qAVKernel.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qUnRar.h"
#include "qUnRarTestUtil.h"

namespace ytk {
namespace {

class MappedRarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t l) { lines.emplace_back(t, l); });
    std::string bytes;
    ASSERT_TRUE(ytktest::ReadFileBytes(YTK_EXTRACT_BASE, bytes)) << YTK_EXTRACT_BASE;
    ASSERT_TRUE(ytktest::WriteFileBytes(base.File("extract.ytk"), bytes));
  }
  void TearDown() override {
    InitLogSystem();
    dllunit::SetTrustedCodeLibDigests({dllunit::BuiltCodeLibDigest()});
  }
  ytktest::TempDir base;
  std::vector<std::pair<std::string, int32_t>> lines;
};

// The items of Archives that a signature made of Sample finds, as "kind name: signature".
std::vector<std::string> ItemsFoundBySignatureOf(ytktest::RarUnpacker& u, const std::string& sample, const char* name,
                                                 const std::vector<std::string>& archives) {
  ytktest::TempDir work;
  EXPECT_TRUE(ytktest::WriteFileBytes(work.File("sample.bin"), sample));
  TFileScanner facts;
  EXPECT_TRUE(facts.ScanFile(work.File("sample.bin")));
  TVirusDescr sig;
  std::string error;
  EXPECT_TRUE(MakeSignature(facts.FileInfo, name, &sig, &error)) << error;
  ytktest::ScopedContainer c(ytktest::Container({{"main001.ytk", ytktest::SigBase({sig})}}));
  TAntivirus av(work.Path());
  EXPECT_TRUE(av.LoadBases()) << av.LoadErrors;
  std::vector<std::string> found;
  u.kernel.SetOnCheckItem([&](const TYTKArcInfoArray& chain) {
    TFileScanner item;
    TVirusDescr d;
    if (item.ScanFile(chain.back().TempFile) && av.CheckFile(item.FileInfo, d) == 1)
      found.push_back(chain.back().ArcType + " " + chain.back().ItemName + ": " + av.LastName);
  });
  for (const std::string& a : archives) u.Run(a);
  return found;
}

TEST_F(MappedRarTest, ExtractBaseMapsTheLibraryAndArchivesGiveTheirItems) {
  ASSERT_FALSE(dllunit::BuiltCodeLibDigest().empty());
  ytktest::RarUnpacker u;
  u.kernel.BaseFolder = base.Path();
  ASSERT_TRUE(u.kernel.LoadCodeLibs());
  ASSERT_EQ(u.kernel.CodeLibs.size(), 1u);
  const TUnpackCodeLib& lib = u.kernel.CodeLibs[0];
  EXPECT_EQ(lib.Name, "UNRAR");
  EXPECT_TRUE(lib.Code.empty());
  ASSERT_NE(lib.LibInfo.ImageBase, nullptr) << (lines.empty() ? "" : lines.back().first);
  // Bound into the mapped image, not to the library linked into this test program.
  ASSERT_NE(RAROpenArchiveEx, nullptr);
  EXPECT_NE(RAROpenArchiveEx, &archive::RarLibOpenArchiveEx);
  EXPECT_NE(RARCloseArchive, nullptr);
  EXPECT_NE(RARReadHeaderEx, nullptr);
  EXPECT_NE(RARProcessFile, nullptr);
  EXPECT_EQ(GetModuleHandleA("ytkunrar.dll"), nullptr);

  const std::vector<ytktest::RarItem> items = ytktest::RarFixtureItems();
  struct Row {
    const char* name;
    std::string bytes;
    bool sfx;
    std::wstring file = {};  // the archive's own name, when not "x.rar" or "x.exe"
  } rows[] = {
      {"RAR 4", ytktest::Rar4(items), false},
      {"RAR 5", ytktest::Rar5(items), false},
      {"RAR 4 self-extractor", ytktest::SfxStub() + ytktest::Rar4(items), true},
      {"RAR 5 self-extractor", ytktest::SfxStub() + ytktest::Rar5(items), true},
      // The library opens the archive itself: by its UTF-16 name, not the page's best fit.
      {"RAR 5 named outside the page", ytktest::Rar5(items), false, L"\u65E5\u672C.rar"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    u.names.clear();
    u.bodies.clear();
    const std::wstring file = !row.file.empty() ? row.file : row.sfx ? L"x.exe" : L"x.rar";
    std::string path = base.File(NameFromWide(file));
    ASSERT_TRUE(ytktest::WriteFileBytesW(LossyPageToWide(base.Path()) + file, row.bytes));
    EXPECT_EQ(u.Run(path), !row.sfx);
    EXPECT_EQ(u.Names(), ytktest::RarFixtureNames(row.sfx ? "RAR-SFX" : "RAR"));
    ASSERT_EQ(u.bodies.size(), 2u);
    EXPECT_EQ(u.bodies[0], "first file");
    EXPECT_EQ(u.bodies[1], std::string(70000, 'b'));
    EXPECT_EQ(u.kernel.Depth, 0);
  }

  // Unloading unbinds: the same archive then yields nothing.
  u.kernel.FreeCodeLibs();
  EXPECT_EQ(RAROpenArchiveEx, nullptr);
  u.names.clear();
  EXPECT_TRUE(u.Run(base.File("x.rar")));
  EXPECT_TRUE(u.Names().empty());
}

TEST_F(MappedRarTest, ALibraryWithAnotherDigestIsRefused) {
  dllunit::SetTrustedCodeLibDigests({"0123456789ABCDEF0123456789ABCDEF01234567"});
  ytktest::RarUnpacker u;
  u.kernel.BaseFolder = base.Path();
  EXPECT_TRUE(u.kernel.LoadCodeLibs());  // the file was read; its library was not mapped
  ASSERT_EQ(u.kernel.CodeLibs.size(), 1u);
  EXPECT_EQ(u.kernel.CodeLibs[0].LibInfo.ImageBase, nullptr);
  EXPECT_EQ(RAROpenArchiveEx, nullptr);
  bool refused = false;
  for (const auto& l : lines) refused |= l.second == kLogError && l.first == "$YTK3502 " + base.File("extract.ytk");
  EXPECT_TRUE(refused);
  std::string path = base.File("x.rar");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, ytktest::Rar4(ytktest::RarFixtureItems())));
  EXPECT_TRUE(u.Run(path));
  EXPECT_TRUE(u.Names().empty());
}

// A library this build did not make (as after an update) is mapped only when the record of a
// verified update lists the extract base it came in: the record's descriptor must carry the
// signature of the program's update key. A line beside the file proves nothing.
TEST_F(MappedRarTest, AnUpdatedLibraryIsMappedOnlyWhenAVerifiedUpdateBroughtIt) {
  dllunit::SetTrustedCodeLibDigests({"0123456789ABCDEF0123456789ABCDEF01234567"});
  const ytktest::TestSigningKey& key = ytktest::TestSigningKey::Shared();
  ytktest::TestSigningKey otherKey;
  ASSERT_TRUE(key.Ok() && otherKey.Ok());
  SetUpdateRecordKey(key.PublicBase64());
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(base.File("extract.ytk"), bytes));
  TMD5Digest d{};
  MD5OfBuffer(bytes.data(), bytes.size(), d);
  const std::string digest = MD5DigestToHex(d);
  auto set = [](const std::string& md5) {
    return "<YTK Serial=\"5\"><BASE><FILE Name=\"extract.ytk\" MD5=\"" + md5 + "\"/></BASE></YTK>";
  };
  const std::string rar = base.File("x.rar");
  ASSERT_TRUE(ytktest::WriteFileBytes(rar, ytktest::Rar4(ytktest::RarFixtureItems())));
  const struct {
    const char* name;
    std::string descriptor;  // empty: no record
    const ytktest::TestSigningKey* signer;
    std::string list;  // a line beside the library, in the form the program once trusted
    bool mapped;
  } rows[] = {
      {"copied in by hand", "", nullptr, "", false},
      {"a hand-written line beside it", "", nullptr, "extract.ytk=" + digest + "\r\n", false},
      {"installed by a verified update", set(digest), &key, "", true},
      {"changed after the update", set("00112233445566778899AABBCCDDEEFF"), &key, "", false},
      {"a record signed with another key", set(digest), &otherKey, "", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    DeleteFileA(base.File(kUpdateRecordFile).c_str());
    DeleteFileA(base.File("update.lst").c_str());
    if (!r.list.empty()) {
      ASSERT_TRUE(ytktest::WriteFileBytes(base.File("update.lst"), r.list));
    }
    if (!r.descriptor.empty()) {
      TUpdateRecord record;
      record.Finished.Text = r.descriptor;
      record.Finished.Signature = r.signer->Sign(r.descriptor);
      ASSERT_TRUE(WriteUpdateRecord(base.Path(), record));
    }
    lines.clear();
    ytktest::RarUnpacker u;
    u.kernel.BaseFolder = base.Path();
    EXPECT_TRUE(u.kernel.LoadCodeLibs());
    ASSERT_EQ(u.kernel.CodeLibs.size(), 1u);
    EXPECT_EQ(u.kernel.CodeLibs[0].LibInfo.ImageBase != nullptr, r.mapped);
    EXPECT_EQ(RAROpenArchiveEx != nullptr, r.mapped);
    size_t refusals = 0;
    for (const auto& l : lines) refusals += l.second == kLogError && l.first == "$YTK3502 " + base.File("extract.ytk");
    EXPECT_EQ(refusals, r.mapped ? 0u : 1u);
    EXPECT_TRUE(u.Run(rar));
    EXPECT_EQ(u.Names().empty(), !r.mapped);
    u.kernel.FreeCodeLibs();
  }
  // Where ordinary users can change the program folder, its record proves nothing either.
  TUpdateRecord record;
  record.Finished.Text = set(digest);
  record.Finished.Signature = key.Sign(record.Finished.Text);
  ASSERT_TRUE(WriteUpdateRecord(base.Path(), record));
  SetBaseFolderRefused(true);
  lines.clear();
  {
    ytktest::RarUnpacker u;
    u.kernel.BaseFolder = base.Path();
    u.kernel.LoadCodeLibs();
    EXPECT_EQ(RAROpenArchiveEx, nullptr);
    bool refused = false;
    for (const auto& l : lines) refused |= l.first == "$YTK5410 " + base.File("extract.ytk");
    EXPECT_TRUE(refused);
    u.kernel.FreeCodeLibs();
  }
  SetBaseFolderRefused(false);
  SetUpdateRecordKey("");
}

// Real archives with compressed items (tests/archive/data/rar): RAR 5 solid, RAR 5 with the
// ARM filter, RAR 2.9 with the E8 filter, RAR 2.9 PPMd, and a RAR 2.9 self-extractor. The CRCs are those of
// the bytes bsdtar extracts from them natively.
TEST_F(MappedRarTest, CompressedArchivesGiveTheirItemsAndTheScanFindsASignatureInside) {
  ytktest::RarUnpacker u;
  u.kernel.BaseFolder = base.Path();
  ASSERT_TRUE(u.kernel.LoadCodeLibs());
  ASSERT_NE(RAROpenArchiveEx, nullptr);
  const std::string dir = std::string(YTK_TEST_DATA) + "\\..\\..\\archive\\data\\rar\\";
  struct Row {
    const char* file;
    const char* kind;
    std::vector<std::pair<std::string, uint32_t>> items;
  } rows[] = {
      {"test_read_format_rar5_multiple_files_solid.rar",
       "RAR",
       {{"test1.bin", 0x7E13B2C6}, {"test2.bin", 0xF166AFCB}, {"test3.bin", 0x9FB123D9}, {"test4.bin", 0x10C43ED4}}},
      {"test_read_format_rar5_arm.rar", "RAR", {{"elf-Linux-ARMv7-ls", 0x886F91EB}}},
      {"test_read_format_rar_filter.rar", "RAR", {{"bsdcat.exe", 0x4DB10349}}},
      {"test_read_format_rar_compress_best.rar",
       "RAR",
       {{"LibarchiveAddingTest.html", 0x5E05A663},
        {"testdir\\test.txt", 0xBEC8A242},
        {"testdir\\LibarchiveAddingTest.html", 0x5E05A663}}},
      {"test_read_format_rar_sfx.exe",
       "RAR-SFX",
       {{"test.txt", 0x97D612F1}, {"testshortcut.lnk", 0x5B5CD737}, {"testdir\\test.txt", 0x97D612F1}}},
  };
  std::string sample;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    u.names.clear();
    u.bodies.clear();
    u.Run(dir + row.file);
    std::vector<std::string> want;
    for (const auto& it : row.items) want.push_back(std::string(row.kind) + " " + it.first);
    EXPECT_EQ(u.Names(), want);
    ASSERT_EQ(u.bodies.size(), row.items.size());
    for (size_t i = 0; i < row.items.size(); ++i) {
      const std::string& b = u.bodies[i];
      EXPECT_EQ(archive::Crc32(0, reinterpret_cast<const uint8_t*>(b.data()), b.size()), row.items[i].second)
          << row.items[i].first;
    }
    if (std::string(row.file) == "test_read_format_rar_filter.rar") sample = u.bodies[0];
  }

  // A signature of the executable in the RAR 2.9 archive finds it among the archive's items.
  ASSERT_FALSE(sample.empty());
  std::vector<std::string> archives;
  for (const Row& row : rows) archives.push_back(dir + row.file);
  EXPECT_EQ(ItemsFoundBySignatureOf(u, sample, "Test.RarItem", archives),
            std::vector<std::string>{"RAR bsdcat.exe: Test.RarItem"});
}

// The older methods, which no tool here writes: an archive of the test compressors' RAR 2.0
// (LZ and multimedia) and RAR 1.5 streams gives its items, and the scan finds a signature in one.
TEST_F(MappedRarTest, OlderMethodsGiveTheirItemsAndTheScanFindsASignatureInside) {
  ytktest::RarUnpacker u;
  u.kernel.BaseFolder = base.Path();
  ASSERT_TRUE(u.kernel.LoadCodeLibs());
  ASSERT_NE(RAROpenArchiveEx, nullptr);
  std::string sound(6000, '\0');
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<char>(128 + (i / 2 % 64) * ((i & 1) ? 1 : -1));
  struct Item {
    const char* name;
    std::string data;
    uint8_t ver;
    bool audio;
  } items[] = {{"docs\\notes.txt", ytktest::Words(30000, 3), 20, false},
               {"docs\\sound.raw", sound, 20, true},
               {"old\\readme.txt", ytktest::Words(12000, 4), 15, false}};
  std::vector<ytktest::RarItem> arc;
  for (const Item& it : items) {
    ytktest::RarItem r{it.name, it.data};
    r.unpVer = it.ver;
    if (it.ver == 20) {
      ytktest::Rar20TestEncoder enc;
      r.packed = enc.Encode({it.data}, {{it.data.size(), it.audio, 2}}, nullptr)[0];
    } else {
      ytktest::Rar15TestEncoder enc;
      r.packed = enc.Encode({it.data}, {}, nullptr)[0];
    }
    ASSERT_LT(r.packed.size(), it.data.size()) << it.name;
    arc.push_back(r);
  }
  const std::string path = base.File("old.rar");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, ytktest::Rar4(arc)));
  u.Run(path);
  ASSERT_EQ(u.Names(), (std::vector<std::string>{"RAR docs\\notes.txt", "RAR docs\\sound.raw", "RAR old\\readme.txt"}));
  for (size_t i = 0; i < u.bodies.size(); ++i) EXPECT_TRUE(u.bodies[i] == items[i].data) << items[i].name;

  EXPECT_EQ(ItemsFoundBySignatureOf(u, items[0].data, "Test.OldRarItem", {path}),
            std::vector<std::string>{"RAR docs\\notes.txt: Test.OldRarItem"});
}

}  // namespace
}  // namespace ytk
