// The removal engine's portable parts: the quarantine side file and masked copy, forced deletion
// over a fake file system, the restart-file lines, and the secure wipe's command arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/files/qFileNames.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qNoCacheFileStream.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {
namespace {

// Each CR and each LF in a value becomes one space, so the break after "Trojan" leaves two spaces
// and the text behind it stays on the Virus line. Without that, the reason could add a second
// section header and a second Src key to the file. The writer supplies YTKVer itself, and the
// negative size is written as it stands.
TEST(QuarantineSideFile, KeysInOrderAndNoLineBreaksInValues) {
  TQuarantineSideFile s;
  s.Src = "C:\\x\\evil.exe";
  s.Infected = "ytk00001.dte";
  s.Virus = "Trojan\r\n[InfectedFile]\r\nSrc=C:\\Windows\\system32\\kernel32.dll";
  s.QDate = "05.03.2014 10:20:30";
  s.Size = -2;
  s.MD5 = "AA";
  s.EncryptedMD5 = "BB";
  s.FileDate = "04.03.2014 09:00:00";
  s.Attr = "RsAh";
  s.MainAVBase = "01.03.2014 00:00:00";
  s.Encrypted = true;
  s.Is64 = true;
  const std::string text = QuarantineSideFileText(s);
  EXPECT_EQ(text,
            "[InfectedFile]\r\nSrc=C:\\x\\evil.exe\r\nInfected=ytk00001.dte\r\n"
            "Virus=Trojan  [InfectedFile]  Src=C:\\Windows\\system32\\kernel32.dll\r\n"
            "QDate=05.03.2014 10:20:30\r\nSize=-2\r\nMD5=AA\r\nEncryptedMD5=BB\r\nFileDate=04.03.2014 09:00:00\r\n"
            "YTKVer=4.43\r\nAttr=RsAh\r\nMainAVBase=01.03.2014 00:00:00\r\nEncrypted=1\r\nIs64=1\r\n");
  // The injected "Src" stayed inside the reason.
  EXPECT_EQ(IniTextValue(text, "InfectedFile", "Src"), "C:\\x\\evil.exe");

  // EncryptedMD5 still holds "BB" here, so it is the Encrypted flag, not an empty value, that
  // drops the line. The two flags themselves are written as 0 rather than left out.
  s.Encrypted = false;
  s.Is64 = false;
  const std::string plain = QuarantineSideFileText(s);
  EXPECT_EQ(plain.find("EncryptedMD5"), std::string::npos);
  EXPECT_NE(plain.find("\r\nEncrypted=0\r\nIs64=0\r\n"), std::string::npos);
}

TEST(QuarantineSideFile, IniValuesAreReadBySectionAndKey) {
  // The input mixes what the reader has to tolerate: a comment line, spaces and other letter case
  // in the section header, an indented key, spaces around the value and a line that ends in LF
  // alone. The value is trimmed at its ends but keeps the space inside "a b". Src and Is64 occur
  // in two sections each, so a reader that ignored sections would give a wrong answer. A missing
  // key, a missing section and an empty value all read as "", so a caller cannot tell them apart.
  const std::string text =
      "; comment\r\n[Other]\r\nSrc=wrong\r\n[ infectedfile ]\r\n  SRC =  C:\\a b\\c.exe  \r\nIs64=1\n"
      "Empty=\r\n[Next]\r\nIs64=0\r\n";
  struct Row {
    const char* section;
    const char* key;
    const char* value;
  } rows[] = {{"InfectedFile", "Src", "C:\\a b\\c.exe"}, {"InfectedFile", "is64", "1"}, {"InfectedFile", "Empty", ""},
              {"InfectedFile", "Missing", ""},          {"Other", "Src", "wrong"},     {"Next", "Is64", "0"},
              {"Absent", "Src", ""}};
  for (const Row& r : rows) EXPECT_EQ(IniTextValue(text, r.section, r.key), r.value) << r.section << "/" << r.key;
}

TEST(QuarantineSideFile, DataNamesHaveAtLeastFiveDigits) {
  // Five digits is the least width, not a limit: 1 is padded to 00001, while 123456 keeps all six
  // digits. The flag picks the extension, dte for true and dta for false.
  EXPECT_EQ(QuarantineDataName(1, false), "ytk00001.dta");
  EXPECT_EQ(QuarantineDataName(99999, true), "ytk99999.dte");
  EXPECT_EQ(QuarantineDataName(123456, false), "ytk123456.dta");
}

// A stream that hands out at most Chunk bytes per read and records every read; it fails after
// FailAt bytes when set.
class ChunkStream final : public TStream {
 public:
  ChunkStream(std::string data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  int64_t Position() const override { return pos_; }
  // The end itself is a valid position, but nothing beyond it is. Read depends on this: pos_ never
  // passes the size, so the subtraction of unsigned values there cannot wrap.
  bool Seek(int64_t pos) override {
    if (pos < 0 || pos > Size()) return false;
    pos_ = pos;
    return true;
  }
  int64_t Read(void* buffer, size_t count) override {
    // The failure is tested only where a read starts, so a read that begins before failAt_ may run
    // past it. With 4096-byte reads and failAt_ at 70000, the read at 69632 still succeeds and the
    // one at 73728 fails. At the end of the data the count below comes out as 0, which is how the
    // end is told from the error value -1.
    if (failAt_ >= 0 && pos_ >= failAt_) return -1;
    const size_t n = std::min({count, chunk_, data_.size() - static_cast<size_t>(pos_)});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }
  // A negative value means that reads never fail.
  int64_t failAt_ = -1;

 private:
  std::string data_;
  size_t chunk_;
  int64_t pos_ = 0;
};

class RecordingOut final : public TOutStream {
 public:
  bool Write(const void* data, size_t count) override {
    // failAfter is the number of writes accepted before the first refusal: 0 refuses at once, 1
    // refuses the second write, and a negative value refuses none. A refused write leaves no trace
    // in Writes or Bytes.
    if (failAfter >= 0 && static_cast<int>(Writes.size()) >= failAfter) return false;
    Writes.push_back(count);
    Bytes.append(static_cast<const char*>(data), count);
    return true;
  }
  std::vector<size_t> Writes;
  std::string Bytes;
  int failAfter = -1;
};

// The i * 7 part alone repeats every 256 bytes, and 61440, the copy's block size, is a multiple of
// 256, so a block copied twice or in the wrong place would go unnoticed. The i / 251 part breaks
// that pattern: byte 0 is 0, but byte 61440 is 244.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST(CopyStreamMasked, BlocksCountsAndMask) {
  const std::string src = Bytes(150000);
  {
    // The chunk is larger than a copy block, so the write sizes show the copy's own blocks: 61440
    // bytes, then the 38560 that remain of the 100000 asked for. The source holds 150000, so it is
    // the count that ends the copy.
    ChunkStream in(src, 100000);
    RecordingOut out;
    EXPECT_EQ(CopyStreamMasked(in, out, false, 100000), 100000);
    EXPECT_EQ(out.Writes, (std::vector<size_t>{61440, 38560}));
    EXPECT_EQ(out.Bytes, src.substr(0, 100000));
  }
  {
    // Count 0 from the middle: the whole source from its start. Reads may come in parts.
    ChunkStream in(src, 1000);
    ASSERT_TRUE(in.Seek(70000));
    RecordingOut out;
    EXPECT_EQ(CopyStreamMasked(in, out, false, 0), 150000);
    EXPECT_EQ(out.Bytes, src);
  }
  {
    // The mask is an XOR with a constant, so applying it twice gives the byte back. That is why
    // the restore calls the same function with the same flag instead of having a decoder of its
    // own.
    ChunkStream in(src, 65536);
    RecordingOut masked;
    ASSERT_EQ(CopyStreamMasked(in, masked, true, 0), 150000);
    EXPECT_NE(masked.Bytes, src);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<uint8_t>(masked.Bytes[i]), static_cast<uint8_t>(src[i]) ^ kQuarantineMask);
    ChunkStream back(masked.Bytes, 65536);
    RecordingOut restored;
    EXPECT_EQ(CopyStreamMasked(back, restored, true, 0), 150000);
    EXPECT_EQ(restored.Bytes, src) << "the restore's mask undoes the writer's";
  }
}

TEST(CopyStreamMasked, ShortReadsAndFailedWritesAreFailures) {
  const std::string src = Bytes(100000);
  {
    // One byte more is asked for than the source has. The answer is -1 and not the 100000
    // available, so a caller can't take a short copy for a complete one.
    ChunkStream in(src, 4096);
    RecordingOut out;
    EXPECT_EQ(CopyStreamMasked(in, out, false, 100001), -1) << "source ends early";
  }
  {
    ChunkStream in(src, 4096);
    in.failAt_ = 70000;
    RecordingOut out;
    EXPECT_EQ(CopyStreamMasked(in, out, false, 0), -1) << "read error midway";
  }
  {
    // The first block of 61440 bytes is accepted and the second write is refused, so the output
    // already holds data when -1 comes back.
    ChunkStream in(src, 100000);
    RecordingOut out;
    out.failAfter = 1;
    EXPECT_EQ(CopyStreamMasked(in, out, false, 0), -1) << "write error";
  }
  {
    // Count 0 on an empty source is a success with 0 bytes, so callers must test for a negative
    // result, not for zero.
    ChunkStream in(std::string(), 10);
    RecordingOut out;
    EXPECT_EQ(CopyStreamMasked(in, out, false, 0), 0) << "an empty source";
  }
}

TEST(ChangeFileExt, ReplacesOrAddsTheExtension) {
  // Only a dot after the last backslash starts an extension, so "a.dir" keeps its dot and "evil"
  // gains ".bak". Just the last extension is replaced, as in "evil.tar.gz". A name that begins
  // with its only dot is all extension, so ".hidden" becomes ".bak".
  const std::pair<const char*, const char*> rows[] = {
      {"C:\\a\\evil.exe", "C:\\a\\evil.bak"}, {"C:\\a\\evil", "C:\\a\\evil.bak"},
      {"C:\\a.dir\\evil", "C:\\a.dir\\evil.bak"}, {"C:\\a\\evil.tar.gz", "C:\\a\\evil.tar.bak"},
      {"C:\\a\\.hidden", "C:\\a\\.bak"},        {"evil", "evil.bak"}};
  for (const auto& [in, out] : rows) EXPECT_EQ(ChangeFileExt(in, ".bak"), out) << in;
}

TEST(WininitLines, NewestEntryDirectlyBelowTheSection) {
  // A missing section is appended after the existing lines, which stay untouched. An existing
  // header is found whatever its letter case or surrounding spaces, and is left as written instead
  // of being added again.
  std::vector<std::string> lines = {"[Other]", "a=b"};
  AddWininitDeleteLine(lines, "C:\\x\\one.exe");
  EXPECT_EQ(lines, (std::vector<std::string>{"[Other]", "a=b", "[rename]", "NUL=C:\\x\\one.exe"}));
  AddWininitDeleteLine(lines, "C:\\x\\two.exe");
  EXPECT_EQ(lines, (std::vector<std::string>{"[Other]", "a=b", "[rename]", "NUL=C:\\x\\two.exe", "NUL=C:\\x\\one.exe"}));
  std::vector<std::string> mixed = {"  [ReName] ", "NUL=C:\\old"};
  AddWininitDeleteLine(mixed, "C:\\new");
  EXPECT_EQ(mixed, (std::vector<std::string>{"  [ReName] ", "NUL=C:\\new", "NUL=C:\\old"}));
  std::vector<std::string> empty;
  AddWininitDeleteLine(empty, "C:\\f");
  EXPECT_EQ(empty, (std::vector<std::string>{"[rename]", "NUL=C:\\f"}));
}

// A file system in memory: which names exist, which cannot be deleted until their access list is
// reset, which are in use (never deleted, renamable only when "mapped"), and every call made.
class FakeFileSystem final : public IRemovalFileSystem {
 public:
  struct File {
    uint32_t Attributes = 0x21;
    bool Denied = false;  // deletion denied until the access list is reset
    bool InUse = false;   // deletion refused while in use
    bool Renamable = true;
  };
  // Unlike the other operations, this one is not recorded in Calls, so tests that compare Calls
  // exactly do not depend on how often the engine looks for a file.
  bool Exists(const std::string& name) override { return Files.count(name) != 0; }
  bool SetAttributes(const std::string& name, uint32_t a) override {
    Calls.push_back("attr " + name + " " + std::to_string(a));
    if (!Exists(name)) return false;
    Files[name].Attributes = a;
    return true;
  }
  bool Delete(const std::string& name) override {
    Calls.push_back("delete " + name);
    auto it = Files.find(name);
    // The lowest attribute bit is read-only, which blocks deletion as it does on Windows. A
    // read-only file therefore goes only if its attributes were cleared first.
    if (it == Files.end() || it->second.Denied || it->second.InUse || (it->second.Attributes & 1)) return false;
    Files.erase(it);
    return true;
  }
  // The former state is handed back as a word that RestoreSecurity turns into the flag again. The
  // reset lifts Denied only, so a file in use still can't be deleted after it.
  bool ResetSecurity(const std::string& name, std::string* saved) override {
    Calls.push_back("reset " + name);
    if (!Exists(name)) return false;
    *saved = Files[name].Denied ? "denied" : "open";
    Files[name].Denied = false;
    return true;
  }
  bool RestoreSecurity(const std::string& name, const std::string& saved) override {
    Calls.push_back("restore " + name + " " + saved);
    if (!Exists(name)) return false;
    Files[name].Denied = saved == "denied";
    return true;
  }
  bool Rename(const std::string& from, const std::string& to) override {
    Calls.push_back("rename " + from + " " + to);
    // renameFailures is tested last, so it is used up only by renames that would otherwise
    // succeed. With 1, the first such attempt fails and the next goes through. Denied plays no
    // part here, so a file can be moved after its access list is restored.
    if (!Exists(from) || Exists(to) || !Files[from].Renamable || renameFailures-- > 0) return false;
    Files[to] = Files[from];
    Files.erase(from);
    return true;
  }
  // The name need not exist, so a file's old name can be scheduled as well. Refused names appear
  // in Calls but not in Scheduled.
  bool ScheduleDelete(const std::string& name) override {
    Calls.push_back("schedule " + name);
    if (Unschedulable.count(name)) return false;  // MoveFileEx refused, as without the right to
    Scheduled.push_back(name);
    return true;
  }
  std::set<std::string> Unschedulable;
  std::map<std::string, File> Files;
  std::vector<std::string> Calls;
  std::vector<std::string> Scheduled;
  int renameFailures = 0;
};

class ForceDeleteTest : public ::testing::Test {
 protected:
  // The previous file system and registry are kept so that the destructor can put them back before
  // fs and mem are destroyed. prevFs_ and prevReg_ are declared after fs and mem, so both fakes
  // are fully built when their addresses are handed over.
  ForceDeleteTest() : prevFs_(SetRemovalFileSystem(&fs)), prevReg_(SetDefaultRegistryApi(&mem)) {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
  }
  ~ForceDeleteTest() override {
    SetRemovalFileSystem(prevFs_);
    SetDefaultRegistryApi(prevReg_);
    InitLogSystem();  // the log handler points into this fixture
  }
  FakeFileSystem fs;
  MemRegistryApi mem;
  TRemovalSettings settings;
  std::vector<std::pair<std::string, int32_t>> logs;

 private:
  IRemovalFileSystem* prevFs_;
  IRegistryApi* prevReg_;
};

const std::string kEvil = "C:\\x\\evil.dll";
const std::string kBak = "C:\\x\\evil.bak";

TEST_F(ForceDeleteTest, ProtectedFilesGoAtOnceOrAfterTheReset) {
  // The expected calls are the complete sequence. With 0x07, clearing the attributes is enough and
  // the access list is never touched. In the second row the first deletion fails, the reset lifts
  // the denial and the second deletion succeeds; no restore follows, since the file is gone.
  struct Row {
    const char* name;
    FakeFileSystem::File file;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"read-only, hidden and system", {0x07, false, false, true}, {"attr " + kEvil + " 0", "delete " + kEvil}},
      {"denied by its access list",
       {0x20, true, false, true},
       {"attr " + kEvil + " 0", "delete " + kEvil, "reset " + kEvil, "delete " + kEvil}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs.Files = {{kEvil, r.file}};
    fs.Calls.clear();
    EXPECT_TRUE(ForceDeleteFile(settings, kEvil));
    EXPECT_FALSE(fs.Exists(kEvil));
    EXPECT_EQ(fs.Calls, r.calls);
    EXPECT_TRUE(fs.Scheduled.empty());
    EXPECT_FALSE(settings.RebootNeeded);
  }
}

TEST_F(ForceDeleteTest, FileInUseIsMovedAsideAndBothNamesScheduled) {
  // The file is both denied and in use, so the deletion after the reset fails too. The access list
  // is then restored, and the rename carries it to the .bak name. The result is true because
  // nothing is left under the original name, although the content stays on disk until the restart.
  fs.Files = {{kEvil, {0x20, true, true, true}}};
  EXPECT_TRUE(ForceDeleteFile(settings, kEvil));
  EXPECT_FALSE(fs.Exists(kEvil));
  ASSERT_TRUE(fs.Exists(kBak));
  EXPECT_TRUE(fs.Files[kBak].Denied) << "the access list it had is put back before it is moved";
  EXPECT_EQ(fs.Scheduled, (std::vector<std::string>{kEvil, kBak}));
  EXPECT_TRUE(settings.RebootNeeded);
  EXPECT_EQ(logs, (std::vector<std::pair<std::string, int32_t>>{{">>>$YTK0214 " + kEvil + " $YTK0514", 2}}));
}

TEST_F(ForceDeleteTest, SecondRenameAttemptCounts) {
  fs.Files = {{kEvil, {0x20, false, true, true}}};
  fs.renameFailures = 1;
  EXPECT_TRUE(ForceDeleteFile(settings, kEvil));
  EXPECT_TRUE(fs.Exists(kBak));
  EXPECT_EQ(fs.Scheduled, (std::vector<std::string>{kEvil, kBak}));
}

TEST_F(ForceDeleteTest, ExistingBakNameLeavesTheFileScheduledUnderItsOwnName) {
  // Rename refuses a target that exists, and the engine leaves the older .bak file alone. False
  // means here that the file is still at its own name; its deletion is registered all the same, so
  // callers must look at RebootNeeded as well as the result.
  fs.Files = {{kEvil, {0x20, false, true, true}}, {kBak, {0x20, false, false, true}}};
  EXPECT_FALSE(ForceDeleteFile(settings, kEvil));
  EXPECT_TRUE(fs.Exists(kEvil));
  EXPECT_TRUE(fs.Exists(kBak));
  EXPECT_EQ(fs.Scheduled, (std::vector<std::string>{kEvil}));
  EXPECT_TRUE(settings.RebootNeeded);
}

TEST_F(ForceDeleteTest, AFileWhoseRestartDeletionCannotBeRegisteredIsAFailure) {
  using Log = std::vector<std::pair<std::string, int32_t>>;
  // What decides is the name the file ends up under. Once it has been moved, a refusal of its old
  // name does no harm, but a refusal of the .bak name is a failure even though the old name was
  // scheduled. The level 10 message names the place where the file now lies.
  const Log going = {{">>>$YTK0214 " + kEvil + " $YTK0514", 2}};
  struct Row {
    const char* name;
    std::set<std::string> unschedulable;
    bool bakExists;
    bool result;
    std::vector<std::string> scheduled;
    bool reboot;
    Log log;
  } rows[] = {
      {"its own name refused, the moved file's taken", {kEvil}, false, true, {kBak}, true, going},
      {"the moved file's name refused", {kBak}, false, false, {kEvil}, false, {{"$YTK2100 " + kBak, 10}}},
      {"both refused", {kEvil, kBak}, false, false, {}, false, {{"$YTK2100 " + kBak, 10}}},
      {"not movable, its own name refused", {kEvil}, true, false, {}, false, {{"$YTK2100 " + kEvil, 10}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs.Files = {{kEvil, {0x20, false, true, true}}};
    // A file already at the .bak name makes the rename fail, which is how this row keeps the file
    // where it is.
    if (r.bakExists) fs.Files[kBak] = {0x20, false, false, true};
    fs.Unschedulable = r.unschedulable;
    // The fixture outlives the rows, so the names, log lines and reboot flag left by one row must
    // be cleared before the next is judged.
    fs.Scheduled.clear();
    logs.clear();
    settings.RebootNeeded = false;
    EXPECT_EQ(ForceDeleteFile(settings, kEvil), r.result);
    EXPECT_EQ(fs.Scheduled, r.scheduled);
    EXPECT_EQ(settings.RebootNeeded, r.reboot);
    EXPECT_EQ(logs, r.log);
  }
}

TEST_F(ForceDeleteTest, MissingFileSchedulesNothing) {
  // Calls stays empty, which shows that existence is checked before any attribute, deletion or
  // scheduling is tried.
  EXPECT_FALSE(ForceDeleteFile(settings, kEvil));
  EXPECT_FALSE(DeleteOnReboot(kEvil));
  EXPECT_TRUE(fs.Scheduled.empty());
  EXPECT_TRUE(fs.Calls.empty());
  EXPECT_FALSE(settings.RebootNeeded);
  EXPECT_TRUE(logs.empty());
}

TEST_F(ForceDeleteTest, WinlogonPackagesOfTheFileGoEvenWhenTheFileStays) {
  const std::string notify = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify";
  TRegistry r;
  r.SetRootKey(kHkeyLocalMachine);
  for (const auto& [pkg, dll] : {std::pair<std::string, std::string>{"evil", "C:\\X\\EVIL.DLL"}, {"other", "C:\\x\\ok.dll"}}) {
    ASSERT_TRUE(r.OpenKey(notify + "\\" + pkg, true));
    r.WriteString("DllName", dll);
    r.CloseKey();
  }
  // The file is in use and can't be renamed, so the deletion fails, yet the package that loads it
  // is removed. Its DllName differs from kEvil in letter case only, so paths are compared without
  // regard to case. The other package names another file and stays.
  fs.Files = {{kEvil, {0x20, false, true, false}}};
  EXPECT_FALSE(ForceDeleteFile(settings, kEvil));
  EXPECT_FALSE(r.KeyExists(notify + "\\evil"));
  EXPECT_TRUE(r.KeyExists(notify + "\\other"));
}

TEST(WipeCommand, CleaningPatternsAndBlocks) {
  EXPECT_EQ(CleanWipeCommand(" r 0 x "), "R0X");
  EXPECT_EQ(CleanWipeCommand("b(ff, 0a)d"), "B(FF,0A)D");
  EXPECT_EQ(CleanWipeCommand("   "), "");
  // Items are hexadecimal and only the low byte counts, so 1FF gives FF and ABCD gives CD. An
  // unreadable item, or an empty one between commas, becomes a zero byte, while an empty list
  // gives no bytes at all.
  const std::pair<const char*, std::string> lists[] = {
      {"41,42,43", "ABC"}, {"1FF", "\xFF"}, {"ZZ", std::string(1, '\0')}, {"", ""},
      {"0,,7", std::string("\x00\x00\x07", 3)}, {"ABCD", "\xCD"}};
  for (const auto& [list, bytes] : lists) EXPECT_EQ(WipePatternBytes(list), bytes) << list;
  // A block holds only whole repeats of the pattern within 2048 bytes: 682 times 3 is 2046, so a
  // block can be shorter than 2048 and callers must use its real size.
  EXPECT_EQ(WipePatternBlock("ABC").size(), 2046u);
  EXPECT_EQ(WipePatternBlock("ABC").substr(2040), "ABCABC");
  EXPECT_EQ(WipePatternBlock("A"), std::string(2048, 'A'));
  EXPECT_EQ(WipePatternBlock(std::string(3000, 'x')).size(), 2048u) << "a pattern longer than a block is cut";
  EXPECT_EQ(WipePatternBlock(""), "");
}

TEST(WipeCommand, ClusterArithmetic) {
  // Sizes from 512 to 51200 pass unchanged and larger ones are cut to 51200. A size below 512
  // becomes 1024, not 512.
  const std::pair<uint64_t, uint32_t> clamps[] = {{0, 1024},       {511, 1024},     {512, 512},
                                                  {4096, 4096},    {51200, 51200}, {51201, 51200},
                                                  {1u << 20, 51200}};
  for (const auto& [in, out] : clamps) EXPECT_EQ(ClampWipeCluster(in), out) << in;
  struct Row {
    uint64_t size;
    uint64_t grown, zeroAt, zeros;
  } rows[] = {{5000, 8192, 4999, 3192}, {8192, 12288, 8191, 4096}, {1000, 4096, 999, 3096}, {0, 4096, 0, 4096}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    // The grown size is the next multiple of the cluster strictly above the file size, so 5000
    // becomes 8192, a file of exactly 8192 gains a whole cluster and an empty file gets one.
    EXPECT_EQ(WipeGrowSize(r.size, 4096), r.grown);
    uint64_t at = 0, n = 0;
    WipeZeroTail(r.size, 4096, &at, &n);
    EXPECT_EQ(at, r.zeroAt);
    EXPECT_EQ(n, r.zeros);
  }
}

uint32_t g_draw = 0;
// The counter runs on from call to call, so the test sets it to 0 first to get a known name.
// Letters are drawn from 23, so draw 22 gives W and draw 23 wraps round to A, which is why the
// expected text ends in "WA".
uint32_t CountingDraw(uint32_t bound) { return g_draw++ % bound; }

TEST(WipeCommand, RandomNames) {
  g_draw = 0;
  const std::string shortName = WipeRandomName(5, CountingDraw);
  EXPECT_EQ(shortName.size(), 34u) << "at least 30 letters, a dot and three";
  EXPECT_EQ(shortName.substr(0, 24), "ABCDEFGHIJKLMNOPQRSTUVWA") << "letters A to W only";
  EXPECT_EQ(shortName[30], '.');
  // A length above 30 is kept: 40 letters, the dot and three more make 44.
  EXPECT_EQ(WipeRandomName(40, CountingDraw).size(), 44u);
}

TEST(NoCacheOpenMode, AccessAndSharingBits) {
  struct Row {
    uint8_t mode;
    bool ok;
    uint32_t access, share;
  } rows[] = {{0x00, true, 0x80000000u, 0},  {0x01, true, 0x40000000u, 0}, {0x02, true, 0xC0000000u, 0},
              {0x03, false, 0, 0},           {0x12, true, 0xC0000000u, 0}, {0x22, true, 0xC0000000u, 1},
              {0x32, true, 0xC0000000u, 2},  {0x40, true, 0x80000000u, 3}, {0x50, false, 0, 0},
              {0xF2, false, 0, 0}};
  for (const Row& r : rows) {
    uint32_t a = 0, s = 0;
    EXPECT_EQ(NoCacheOpenMode(r.mode, &a, &s), r.ok) << int(r.mode);
    // The two outputs are compared only on success, so callers should not rely on them after a
    // refusal.
    if (r.ok) {
      EXPECT_EQ(a, r.access) << int(r.mode);
      EXPECT_EQ(s, r.share) << int(r.mode);
    }
  }
}

}  // namespace
}  // namespace ytk
