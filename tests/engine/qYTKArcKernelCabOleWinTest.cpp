// The cabinet and compound-document readers of the unpacker under the system's cabinet.dll and
// structured storage: gcab- and msibuild-made fixtures, cabinets and documents written here,
// the skip rules, nesting, damage and the depth after an error.
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/GeneratedFixtures.h"
#include "common/TestUtil.h"
#include "core/text/qText.h"
#include "engine/UnpackRecorder.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {
namespace {

// The reader's own failures (level 10) are lines these tests read.
class CabOleUnpacker : public ytktest::UnpackRecorder {
 public:
  CabOleUnpacker() { kernel.LogErrors = true; }
  // Every line, whatever its level: what a document cannot give is logged at level 2 the first
  // time and at level 10 after that.
  std::vector<std::string> Lines() const {
    std::vector<std::string> v;
    for (const auto& l : logs) v.push_back(l.first);
    return v;
  }
};

std::string Fixture(const char* name) { return ytktest::DataFile(YTK_TEST_DATA, name); }

std::string ReadFixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(ytktest::ReadFileBytes(Fixture(name), bytes)) << name;
  return bytes;
}

// The contents make-cabs.sh gives its files.
std::string PatternBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 1000) % 256);
  return s;
}
std::string NotesText() {
  std::string s;
  for (int i = 1; i <= 300; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}
const char kReadme[] = "hello cabinet\r\n";

// ---- a stored cabinet written here, for what gcab cannot make ----

struct CabFile {
  std::string name;
  std::string bytes;
  uint16_t attribs = 0x20;
  uint32_t statedSize = 0;  // when set, the size the directory states instead of the bytes'
  uint16_t folder = 0;      // 0xFFFD and up: continued from or into another cabinet
};

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<uint16_t>(v >> 16));
}
void Set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One folder, no compression, data blocks of at most 32 KiB without checksums. Flags 1 and 2
// mark a cabinet that continues a previous one or continues in a next one.
std::string BuildCab(const std::vector<CabFile>& files, uint16_t flags = 0) {
  std::string data;
  for (const CabFile& f : files) data += f.bytes;
  std::string head = "MSCF";
  Put32(head, 0);
  Put32(head, 0);  // cabinet size, set below
  Put32(head, 0);
  Put32(head, 0);  // offset of the first file entry, set below
  Put32(head, 0);
  head += '\x03';
  head += '\x01';
  Put16(head, 1);
  Put16(head, static_cast<uint16_t>(files.size()));
  Put16(head, flags);
  Put16(head, 0x1234);
  Put16(head, (flags & 1) ? 1 : 0);
  if (flags & 1) head += std::string("prev.cab\0disk1\0", 15);
  if (flags & 2) head += std::string("next.cab\0disk2\0", 15);
  const size_t folderAt = head.size();
  const uint16_t blocks = static_cast<uint16_t>(data.empty() ? 0 : (data.size() + 32767) / 32768);
  Put32(head, 0);  // first data block, set below
  Put16(head, blocks);
  Put16(head, 0);  // no compression
  Set32(head, 16, static_cast<uint32_t>(head.size()));
  uint32_t offset = 0;
  for (const CabFile& f : files) {
    Put32(head, f.statedSize ? f.statedSize : static_cast<uint32_t>(f.bytes.size()));
    Put32(head, offset);
    Put16(head, f.folder);
    Put16(head, 0x5A21);  // 2025-01-01
    Put16(head, 0);
    Put16(head, f.attribs);
    head += f.name;
    head += '\0';
    offset += static_cast<uint32_t>(f.bytes.size());
  }
  Set32(head, folderAt, static_cast<uint32_t>(head.size()));
  for (size_t at = 0; at < data.size(); at += 32768) {
    size_t n = std::min<size_t>(32768, data.size() - at);
    Put32(head, 0);
    Put16(head, static_cast<uint16_t>(n));
    Put16(head, static_cast<uint16_t>(n));
    head.append(data, at, n);
  }
  Set32(head, 8, static_cast<uint32_t>(head.size()));
  return head;
}

// ---- cabinets ----

TEST(ArcKernelCab, GcabCabinetsGiveTheirItemsByteExact) {
  struct Case {
    const char* fixture;
    const char* binName;
    size_t binSize;
  } cases[] = {{"cab-stored.cab", "bin\\sub\\small.bin", 3000}, {"cab-mszip.cab", "bin\\sub\\large.bin", 70000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    CabOleUnpacker u;
    std::string path = Fixture(c.fixture);
    EXPECT_TRUE(u.Run(path));
    // docs\empty.dat has both sizes 0 and is skipped.
    ASSERT_EQ(u.Names(), (std::vector<std::string>{"CAB readme.txt", "CAB docs\\notes.txt",
                                                    std::string("CAB ") + c.binName}));
    EXPECT_EQ(u.seen[0].body, kReadme);
    EXPECT_EQ(u.seen[1].body, NotesText());
    EXPECT_EQ(u.seen[2].body, PatternBytes(c.binSize));
    EXPECT_EQ(u.seen[2].display, path + "/{CAB}/" + c.binName);
    EXPECT_NE(u.seen[0].tempFile.find("_1.tmp"), std::string::npos);
    EXPECT_FALSE(ytktest::FileExists(u.seen[0].tempFile));
    EXPECT_EQ(u.kernel.Depth, 0);
    EXPECT_TRUE(u.logs.empty()) << u.logs[0].first;
  }
}

TEST(ArcKernelCab, FilterIsAskedForNonEmptyItemsOnly) {
  CabOleUnpacker u;
  std::vector<std::string> asked;
  u.kernel.SetOnFilterItem([&](const std::string& name) {
    asked.push_back(name);
    return name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0;
  });
  u.Run(Fixture("cab-mszip.cab"));
  EXPECT_EQ(asked, (std::vector<std::string>{"readme.txt", "docs\\notes.txt", "bin\\sub\\large.bin"}));
  ASSERT_EQ(u.Names(), (std::vector<std::string>{"CAB bin\\sub\\large.bin"}));
  EXPECT_EQ(u.seen[0].body, PatternBytes(70000));  // skipped items before it do not disturb the folder
}

TEST(ArcKernelCab, AbortedEndsTheLoopWithoutALine) {
  CabOleUnpacker u;
  u.hook = [&](const TYTKArcInfoArray&) { u.kernel.Aborted = true; };
  u.Run(Fixture("cab-stored.cab"));
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"CAB readme.txt"}));
  EXPECT_TRUE(u.logs.empty());
  EXPECT_EQ(u.kernel.Depth, 0);
}

TEST(ArcKernelCab, APartOfASpannedSetYieldsNothing) {
  ytktest::TempDir dir;
  struct Case {
    uint16_t flags;
    size_t items;
  } cases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    std::string path = dir.File("set" + std::to_string(c.flags) + ".cab");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, BuildCab({{"a.txt", "alpha"}}, c.flags)));
    CabOleUnpacker u;
    u.Run(path);
    EXPECT_EQ(u.seen.size(), c.items);
    // The set's items are not checked, and a line at the normal level counts them.
    if (c.items == 0) {
      EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{{path + " $YTK3755 1", 2}}));
    } else {
      EXPECT_TRUE(u.logs.empty());
    }
    EXPECT_EQ(u.kernel.LastFileWhole(), c.items > 0);
    EXPECT_EQ(u.kernel.Depth, 0);
  }
}

TEST(ArcKernelCab, AnItemContinuedIntoANextCabinetIsSkipped) {
  ytktest::TempDir dir;
  std::string path = dir.File("partial.cab");
  CabFile partial{"b.txt", "beta", 0x20, 0, 0xFFFE};
  ASSERT_TRUE(ytktest::WriteFileBytes(path, BuildCab({{"a.txt", "alpha"}, partial, {"c.txt", "gamma"}})));
  CabOleUnpacker u;
  std::vector<std::string> asked;
  u.kernel.SetOnFilterItem([&](const std::string& name) {
    asked.push_back(name);
    return true;
  });
  u.Run(path);
  EXPECT_EQ(asked, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"CAB a.txt", "CAB c.txt"}));
  EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{{path + " $YTK3755 1", 2}}));
  EXPECT_FALSE(u.kernel.LastFileWhole());
  EXPECT_EQ(u.kernel.Depth, 0);
}

TEST(ArcKernelCab, Utf8NamesAndTheItemSizeLimit) {
  ytktest::TempDir dir;
  // "д.txt" in UTF-8, marked as such; the reader hands it on in the code page of every stored
  // name (core/text/qText.h), as the ZIP, RAR and help-file readers do.
  std::string utf8Name = "\xD0\xB4.txt";
  const std::string ansi = ToAnsi(utf8Name);
  ASSERT_EQ(ansi, "\xE4.txt");
  CabFile utf{utf8Name, "cyrillic", 0xA0};
  CabFile huge{"huge.bin", "", 0x20, 0x80000001u};  // states more than the scan reads
  CabFile after{"after.txt", "after"};
  std::string path = dir.File("names.cab");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, BuildCab({utf, huge, after})));
  CabOleUnpacker u;
  u.Run(path);
  ASSERT_EQ(u.Names(), (std::vector<std::string>{"CAB " + ansi, "CAB after.txt"}));
  EXPECT_EQ(u.seen[0].body, "cyrillic");
  EXPECT_EQ(u.seen[1].body, "after");
  EXPECT_EQ(u.LinesAt(2), (std::vector<std::string>{" huge.bin MailBomb detected !"}));
  EXPECT_TRUE(u.LinesAt(10).empty());
  EXPECT_FALSE(u.kernel.LastFileWhole());
}

TEST(ArcKernelCab, NestedCabinetIsReadWhileItsContainerIsOpen) {
  ytktest::TempDir dir;
  std::string path = dir.File("outer.cab");
  ASSERT_TRUE(ytktest::WriteFileBytes(
      path, BuildCab({{"first.txt", "first"}, {"inner.cab", ReadFixture("cab-mszip.cab")}, {"last.txt", "last"}})));
  CabOleUnpacker u;
  u.nest = true;
  u.Run(path);
  ASSERT_EQ(u.Names(), (std::vector<std::string>{"CAB first.txt", "CAB inner.cab", "CAB readme.txt",
                                                  "CAB docs\\notes.txt", "CAB bin\\sub\\large.bin",
                                                  "CAB last.txt"}));
  EXPECT_EQ(u.seen[4].depth, 2u);
  EXPECT_EQ(u.seen[4].display, path + "/{CAB}/inner.cab/{CAB}/bin\\sub\\large.bin");
  EXPECT_EQ(u.seen[4].body, PatternBytes(70000));
  EXPECT_NE(u.seen[4].tempFile, u.seen[1].tempFile);
  EXPECT_EQ(u.seen[5].body, "last");
  EXPECT_TRUE(u.logs.empty());
  EXPECT_EQ(u.kernel.Depth, 0);
}

TEST(ArcKernelCab, DamagedCabinetsLogOneLineAndRestoreTheDepth) {
  const std::string good = ReadFixture("cab-mszip.cab");
  std::string flipped = good;
  for (size_t i = good.size() - 400; i < good.size() - 300; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  std::string badType = BuildCab({{"a.txt", "alpha"}});
  badType[36 + 6] = 7;  // an unknown compression type in the folder entry
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> items;  // reported before the failure
    const char* lineHas;             // the current item in the line
  } cases[] = {
      {"header cut", good.substr(0, 20), {}, ""},
      {"directory cut", good.substr(0, 100), {}, ""},
      {"data cut", good.substr(0, good.size() - 200), {"CAB readme.txt", "CAB docs\\notes.txt"},
       "/bin\\sub\\large.bin "},
      {"data damaged", flipped, {"CAB readme.txt", "CAB docs\\notes.txt"}, "/bin\\sub\\large.bin "},
      {"unknown method", badType, {}, "/a.txt "},
  };
  ytktest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("damaged.cab");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, c.bytes));
    CabOleUnpacker u;
    u.Run(path);
    EXPECT_EQ(u.Names(), c.items);
    std::vector<std::string> lines = u.LinesAt(10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(path + c.lineHas, 0), 0u) << lines[0];
    EXPECT_EQ(u.kernel.Depth, 0);
  }
}

TEST(ArcKernelCab, AFailingFilterEndsTheReaderWithALineNotAnException) {
  CabOleUnpacker u;
  u.kernel.SetOnFilterItem([](const std::string& name) -> bool {
    if (name == "docs\\notes.txt") throw std::runtime_error("filter failed");
    return true;
  });
  u.Run(Fixture("cab-stored.cab"));
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"CAB readme.txt"}));
  EXPECT_EQ(u.LinesAt(10), (std::vector<std::string>{Fixture("cab-stored.cab") + "/docs\\notes.txt filter failed"}));
  EXPECT_EQ(u.kernel.Depth, 0);
}

TEST(ArcKernelCab, DepthIsLoweredAlsoWhenTheItemFileCannotBeDeleted) {
  CabOleUnpacker u;
  HANDLE held = INVALID_HANDLE_VALUE;
  // The scan of an item keeps its file open, so deleting it after the item fails.
  u.hook = [&](const TYTKArcInfoArray& chain) {
    if (held == INVALID_HANDLE_VALUE) {
      held = CreateFileA(chain.back().TempFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  };
  u.Run(Fixture("cab-stored.cab"));
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string kept = u.seen[0].tempFile;
  bool stayed = ytktest::FileExists(kept);
  CloseHandle(held);
  EXPECT_EQ(u.kernel.Depth, 0);
  // Later items could not replace the held file: the reader said so and stopped.
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"CAB readme.txt"}));
  ASSERT_EQ(u.LinesAt(10).size(), 1u);
  EXPECT_NE(u.LinesAt(10)[0].find("/docs\\notes.txt $YTK3758 "), std::string::npos) << u.LinesAt(10)[0];
  EXPECT_TRUE(stayed);
  u.kernel.DeleteTempFiles();
  EXPECT_FALSE(ytktest::FileExists(kept));
}

TEST(ArcKernelCab, ErrorLinesWaitForLogErrors) {
  ytktest::TempDir dir;
  std::string path = dir.File("cut.cab");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, ReadFixture("cab-mszip.cab").substr(0, 100)));
  CabOleUnpacker u;
  u.kernel.LogErrors = false;
  u.Run(path);
  EXPECT_TRUE(u.logs.empty());
  EXPECT_EQ(u.kernel.Depth, 0);
}

// ---- compound documents ----

// A compound document written through structured storage: storages with their children, and
// streams with their bytes.
struct OleNode {
  std::wstring name;
  std::string bytes;
  std::vector<OleNode> children;
  bool storage = false;
};

bool WriteNodes(IStorage* stg, const std::vector<OleNode>& nodes) {
  const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  for (const OleNode& n : nodes) {
    if (n.storage) {
      IStorage* sub = nullptr;
      if (FAILED(stg->CreateStorage(n.name.c_str(), mode, 0, 0, &sub))) return false;
      bool ok = WriteNodes(sub, n.children);
      sub->Release();
      if (!ok) return false;
    } else {
      IStream* st = nullptr;
      if (FAILED(stg->CreateStream(n.name.c_str(), mode, 0, 0, &st))) return false;
      ULONG put = 0;
      HRESULT hr = n.bytes.empty() ? S_OK : st->Write(n.bytes.data(), static_cast<ULONG>(n.bytes.size()), &put);
      st->Release();
      if (FAILED(hr) || put != n.bytes.size()) return false;
    }
  }
  return true;
}

bool WriteDocument(const std::string& path, const std::vector<OleNode>& nodes) {
  std::wstring w(path.begin(), path.end());
  IStorage* root = nullptr;
  if (FAILED(StgCreateDocfile(w.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root))) {
    return false;
  }
  bool ok = WriteNodes(root, nodes);
  root->Release();
  return ok;
}

OleNode Stream(const std::wstring& name, std::string bytes) { return OleNode{name, std::move(bytes), {}, false}; }
OleNode Storage(const std::wstring& name, std::vector<OleNode> children) {
  return OleNode{name, "", std::move(children), true};
}

TEST(ArcKernelOle, MsibuildDocumentGivesItsStreamsUnderTheirNames) {
  CabOleUnpacker u;
  std::string path = Fixture("ole-msibuild.msi");
  EXPECT_TRUE(u.Run(path));
  // The database's own streams have names in the installer's packed alphabet, which no ANSI
  // code page holds: they are reported under their numbers. "\5SummaryInformation" loses its
  // control character.
  ASSERT_EQ(u.Names(), (std::vector<std::string>{"MS-OLE \\1", "MS-OLE \\2", "MS-OLE \\3", "MS-OLE \\4",
                                                  "MS-OLE \\SummaryInformation"}));
  EXPECT_EQ(u.seen[0].body, "stream payload\n");
  EXPECT_EQ(u.seen[4].body.size(), 336u);
  EXPECT_EQ(u.seen[4].body.substr(0, 2), "\xFE\xFF");  // a property set
  EXPECT_EQ(u.seen[4].display, path + "/{MS-OLE}/\\SummaryInformation");
  EXPECT_TRUE(u.logs.empty());
  EXPECT_EQ(u.kernel.Depth, 0);
}

TEST(ArcKernelOle, StreamPathsNamesAndBlockBoundaries) {
  ytktest::TempDir dir;
  std::string path = dir.File("doc.ole");
  const std::string b16000 = PatternBytes(16000), b16001 = PatternBytes(16001), b32003 = PatternBytes(32003);
  // The walk goes in the document's sort order: shorter names first, then by letters.
  ASSERT_TRUE(WriteDocument(
      path, {Stream(L"\x01" L"CompObj", "compobj"),
             Stream(L"\x02\x03", "nameless"),
             Stream(L"A16000", b16000),
             Stream(L"B16001", b16001),
             Storage(L"\x05Macros", {Stream(L"VBA", b32003), Storage(L"Deep", {Stream(L" Mod\x4E2D ", "mod")}),
                                     Stream(L"\x7F", "")})}));
  CabOleUnpacker u;
  EXPECT_TRUE(u.Run(path));
  const std::string mod = NameFromUtf16(u"Mod\u4E2D");
  ASSERT_EQ(u.Names(), (std::vector<std::string>{
                           "MS-OLE \\1",  // control characters only: the stream's number
                           "MS-OLE \\A16000", "MS-OLE \\B16001",
                           "MS-OLE \\\x05Macros\\\x7F",  // a storage keeps its converted name
                           "MS-OLE \\\x05Macros\\VBA",
                           "MS-OLE \\\x05Macros\\Deep\\" + mod,  // every letter kept, as its form
                           "MS-OLE \\CompObj",                   // control character trimmed
                       }))
      << "the stream order of this storage implementation differs";
  EXPECT_EQ(u.seen[0].body, "nameless");
  EXPECT_EQ(u.seen[1].body, b16000);
  EXPECT_EQ(u.seen[2].body, b16001);
  EXPECT_EQ(u.seen[3].body, "");  // empty streams are reported too
  EXPECT_EQ(u.seen[4].body, b32003);
  EXPECT_EQ(u.seen[5].body, "mod");
  EXPECT_EQ(u.seen[6].body, "compobj");
  EXPECT_TRUE(u.logs.empty());
  EXPECT_EQ(u.kernel.Depth, 0);
}

TEST(ArcKernelOle, ACabinetInsideADocumentIsUnpackedOneLevelDeeper) {
  // As in an installer database that carries its cabinet as a stream.
  ytktest::TempDir dir;
  std::string path = dir.File("setup.ole");
  ASSERT_TRUE(WriteDocument(path, {Stream(L"media.cab", ReadFixture("cab-mszip.cab")),
                                   Stream(L"inner.ole", ReadFixture("ole-msibuild.msi"))}));
  CabOleUnpacker u;
  u.nest = true;
  u.Run(path);
  ASSERT_EQ(u.Names(), (std::vector<std::string>{"MS-OLE \\inner.ole", "MS-OLE \\1", "MS-OLE \\2", "MS-OLE \\3",
                                                  "MS-OLE \\4", "MS-OLE \\SummaryInformation", "MS-OLE \\media.cab",
                                                  "CAB readme.txt", "CAB docs\\notes.txt", "CAB bin\\sub\\large.bin"}));
  // The inner document counts its own streams; the outer one goes on with its second stream.
  EXPECT_EQ(u.seen[1].depth, 2u);
  EXPECT_EQ(u.seen[1].body, "stream payload\n");
  EXPECT_EQ(u.seen[9].display, path + "/{MS-OLE}/\\media.cab/{CAB}/bin\\sub\\large.bin");
  EXPECT_EQ(u.seen[9].body, PatternBytes(70000));
  EXPECT_TRUE(u.logs.empty());
  EXPECT_EQ(u.kernel.Depth, 0);
}

TEST(ArcKernelOle, TheStorageWalkIsBoundedInDepth) {
  ytktest::TempDir dir;
  std::string path = dir.File("deep.ole");
  OleNode node = Stream(L"bottom", "too deep");
  for (int i = 0; i < 70; ++i) node = Storage(L"s", {node});
  ASSERT_TRUE(WriteDocument(path, {node, Stream(L"top", "top")}));
  CabOleUnpacker u;
  u.Run(path);
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"MS-OLE \\top"}));
  std::vector<std::string> lines = u.LinesAt(2);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("$YTK3786 64"), std::string::npos) << lines[0];
  EXPECT_EQ(u.logs.size(), 1u);
  EXPECT_FALSE(u.kernel.LastFileWhole());
  EXPECT_EQ(u.kernel.Depth, 0);
}

// A compound document written byte by byte, 2048 bytes: one stream "loop" of the stated size
// whose sector chain points back at itself.
std::string LoopingDocument(uint32_t statedSize) {
  const uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;
  std::string d(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0'));
  Put16(d, 0x3E);
  Put16(d, 3);
  Put16(d, 0xFFFE);
  Put16(d, 9);  // 512-byte sectors
  Put16(d, 6);
  d += std::string(6, '\0');
  Put32(d, 0);  // directory sectors (version 3: 0)
  Put32(d, 1);  // FAT sectors
  Put32(d, 1);  // first directory sector
  Put32(d, 0);
  Put32(d, 4096);
  Put32(d, kEnd);  // no mini FAT
  Put32(d, 0);
  Put32(d, kEnd);  // no further DIFAT sectors
  Put32(d, 0);
  Put32(d, 0);  // the FAT is sector 0
  while (d.size() < 512) Put32(d, kFree);
  // Sector 0, the FAT: itself, the directory's end, and sector 2 leading to sector 2.
  Put32(d, kFatSector);
  Put32(d, kEnd);
  Put32(d, 2);
  while (d.size() < 1024) Put32(d, kFree);
  // Sector 1, the directory.
  auto entry = [&](const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    std::string e;
    for (char16_t c : name) Put16(e, static_cast<uint16_t>(c));
    e.resize(64, '\0');
    Put16(e, name.empty() ? 0 : static_cast<uint16_t>((name.size() + 1) * 2));
    e += static_cast<char>(type);
    e += '\x01';  // black
    Put32(e, kFree);
    Put32(e, kFree);
    Put32(e, child);
    e.resize(116, '\0');
    Put32(e, start);
    Put32(e, size);
    Put32(e, 0);
    d += e;
  };
  entry(u"Root Entry", 5, 1, kEnd, 0);
  entry(u"loop", 2, kFree, 2, statedSize);
  entry(u"", 0, kFree, 0, 0);
  entry(u"", 0, kFree, 0, 0);
  d += std::string(512, 'L');  // sector 2
  return d;
}

TEST(ArcKernelOle, ALoopingStreamIsNotHandedOn) {
  ytktest::TempDir dir;
  struct Case {
    uint32_t stated;
    const char* lineHas;
  } cases[] = {
      // Refused before any read: a storage layer may follow such a chain for minutes.
      {100000, " \\loop $YTK3768"},
      // Within the file's size: the storage layer itself finds the loop.
      {1500, " \\loop "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stated);
    std::string path = dir.File("loop.ole");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, LoopingDocument(c.stated)));
    CabOleUnpacker u;
    u.Run(path);
    EXPECT_TRUE(u.seen.empty());
    ASSERT_EQ(u.LinesAt(2).size(), 1u);
    EXPECT_EQ(u.LinesAt(2)[0].rfind(path + c.lineHas, 0), 0u) << u.LinesAt(2)[0];
    EXPECT_EQ(u.logs.size(), 1u);
    EXPECT_FALSE(u.kernel.LastFileWhole());
    EXPECT_EQ(u.kernel.Depth, 0);
  }
}

uint32_t OleGet32(const std::string& d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}
void OleSet32(std::string& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
}

// Ends the sector chain of the root's stream Name after Keep sectors, in a document of 512-byte
// sectors whose FAT the header's own table lists: the stream then reads short.
bool CutStreamChain(std::string& d, const std::u16string& name, uint32_t keep) {
  const uint32_t kEnd = 0xFFFFFFFE;
  auto sectorAt = [](uint32_t s) { return (static_cast<size_t>(s) + 1) * 512; };
  auto fatAt = [&](uint32_t n) { return sectorAt(OleGet32(d, 0x4C + 4 * (n / 128))) + 4 * (n % 128); };
  for (uint32_t dir = OleGet32(d, 0x30); dir < kEnd && sectorAt(dir) + 512 <= d.size(); dir = OleGet32(d, fatAt(dir))) {
    for (size_t e = sectorAt(dir); e < sectorAt(dir) + 512; e += 128) {
      std::u16string n;
      for (size_t i = 0; i + 2 <= 64 && (d[e + i] || d[e + i + 1]); i += 2)
        n += static_cast<char16_t>(static_cast<uint8_t>(d[e + i]) | static_cast<uint8_t>(d[e + i + 1]) << 8);
      if (d[e + 0x42] != 2 || n != name) continue;
      uint32_t s = OleGet32(d, e + 0x74);
      for (uint32_t k = 1; k < keep; ++k) s = OleGet32(d, fatAt(s));
      OleSet32(d, fatAt(s), kEnd);
      return true;
    }
  }
  return false;
}

// A stream that reads short is handed on as far as it was read, with one line, and the next
// stream is still read: a damaged stream must not hide the test file behind it.
TEST(ArcKernelOle, AShortStreamIsHandedOnAndTheWalkGoesOn) {
  const std::string testFile = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  ytktest::TempDir dir;
  std::string path = dir.File("short.ole");
  ASSERT_TRUE(WriteDocument(path, {Stream(L"a", PatternBytes(20000)), Stream(L"bb", testFile)}));
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(path, bytes));
  ASSERT_TRUE(CutStreamChain(bytes, u"a", 3));
  ASSERT_TRUE(ytktest::WriteFileBytes(path, bytes));
  CabOleUnpacker u;
  u.Run(path);
  // One line for the damage, shown without debug logging: a read error here (Wine answers
  // STG_E_DOCFILECORRUPT), or a stream shorter than its stated size where the storage layer
  // answers short.
  const std::vector<std::string> lines = u.LinesAt(2);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(u.logs.size(), 1u);
  EXPECT_FALSE(u.kernel.LastFileWhole());
  EXPECT_EQ(lines[0].rfind(path + " \\a $YTK", 0), 0u) << lines[0];
  ASSERT_EQ(u.Names(), (std::vector<std::string>{"MS-OLE \\a", "MS-OLE \\bb"}));
  EXPECT_EQ(u.seen[0].body, PatternBytes(1536));
  EXPECT_EQ(u.seen[1].body, testFile);
  EXPECT_EQ(u.kernel.Depth, 0);
}

TEST(ArcKernelOle, DamagedDocumentsLogAndRestoreTheDepth) {
  ytktest::TempDir dir;
  std::string good = dir.File("good.ole");
  ASSERT_TRUE(WriteDocument(good, {Stream(L"big", PatternBytes(20000)), Stream(L"small", "small")}));
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(good, bytes));
  struct Case {
    const char* name;
    std::string bytes;
    std::string lineStart;
    size_t lineCount;
  } cases[] = {
      {"magic only", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
       " $YTK3766", 1},
      {"cut in the header", bytes.substr(0, 300), " $YTK3766", 1},
      // The directory survives, the streams' last sectors do not: the big one, stated larger
      // than what is left of the file, is not read; the walk goes on to the small one, whose
      // sectors are gone too.
      {"cut in the streams", bytes.substr(0, bytes.size() / 2), " \\big ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("damaged.ole");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, c.bytes));
    CabOleUnpacker u;
    u.Run(path);
    EXPECT_TRUE(u.seen.empty());
    std::vector<std::string> lines = u.Lines();
    ASSERT_EQ(lines.size(), c.lineCount);
    EXPECT_EQ(lines[0].rfind(path + c.lineStart, 0), 0u) << lines[0];
    // A file that is no document stays a debug line; streams it cannot give are shown.
    EXPECT_EQ(u.logs[0].second, c.lineCount == 1 ? 10 : 2);
    EXPECT_EQ(u.kernel.Depth, 0);
  }
}

// A directory tree out of the format's name order, as some writers leave it: the storage
// layer's walk by name order lists only part of it, and of what it lists one stream cannot be
// found by its name. Both leave the document not checked in full, said without debug logging.
TEST(ArcKernelOle, StreamsTheSystemDoesNotListOrCannotOpenLeaveTheDocumentNotWhole) {
  for (bool logErrors : {false, true}) {
    SCOPED_TRACE(logErrors);
    CabOleUnpacker u;
    u.kernel.LogErrors = logErrors;
    const std::string path = ytktest::GeneratedFixture("ole_unsorted_tree.doc");
    EXPECT_TRUE(u.Run(path));
    ASSERT_EQ(u.Names(), (std::vector<std::string>{"MS-OLE \\a", "MS-OLE \\b"}))
        << "the stream order of this storage implementation differs";
    EXPECT_EQ(u.seen[0].body, ytktest::FixturePayload("ole a", 4600));
    std::vector<std::pair<std::string, int32_t>> want = {{path + " \\x $YTK3763 (80030002)", 2}};
    if (logErrors) want.push_back({path + " $YTK3789 3/6", 10});
    EXPECT_EQ(u.logs, want);
    EXPECT_FALSE(u.kernel.LastFileWhole());
    EXPECT_EQ(u.kernel.Depth, 0);
  }
}

// A stream's name keeps the letters the code page lacks as their forms, as every container's
// items do; an installer's packed names are still shown by their numbers (above).
TEST(ArcKernelOle, AStreamNamedOutsideTheCodePageKeepsItsName) {
  CabOleUnpacker u;
  EXPECT_TRUE(u.Run(ytktest::GeneratedFixture("ole_name_outside_page.doc")));
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"MS-OLE \\" + NameFromUtf16(u"\u6A94\u6848\u540D\u7A31.txt")}));
  EXPECT_TRUE(u.logs.empty());
  EXPECT_TRUE(u.kernel.LastFileWhole());
}

}  // namespace
}  // namespace ytk
