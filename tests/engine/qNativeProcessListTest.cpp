// The readers of the native process and handle lists and of system-call stubs, on buffers laid
// out as 64-bit Windows fills them.
#include "engine/rootkits/qNativeProcessList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PEImageBuilder.h"

namespace ytk {
namespace {

using ytktest::SetLE;

// The address the buffer is said to have had when it was filled. Name pointers in the records are
// absolute, so the reader needs it to turn them into offsets.
constexpr uint64_t kBufferAddress = 0x10000;

// One SYSTEM_PROCESS_INFORMATION record (0x100 bytes) with its name after it.
void AddRecord(std::string& buf, uint32_t pid, const std::u16string& name, bool last, bool nameOutside = false) {
  // The name is written at 0xC0 inside the record's own 0x100 bytes, which leaves room for 32
  // UTF-16 units; a longer one would run into the next record.
  const uint64_t at = buf.size();
  buf.resize(at + 0x100, '\0');
  SetLE(buf, at + 0x50, pid, 8);
  if (!name.empty()) {
    // Lengths are in bytes, not characters, and the second one also counts the two bytes of a
    // terminator: System gives 12 and 14.
    SetLE(buf, at + 0x38, name.size() * 2, 2);
    SetLE(buf, at + 0x3A, name.size() * 2 + 2, 2);
    // 0x5000 lies below kBufferAddress, so such a pointer leads to no byte of the buffer.
    SetLE(buf, at + 0x40, nameOutside ? 0x5000 : kBufferAddress + at + 0xC0, 8);
    for (size_t i = 0; i < name.size(); ++i) SetLE(buf, at + 0xC0 + 2 * i, name[i], 2);
  }
  // Distance to the next record; zero ends the chain.
  SetLE(buf, at, last ? 0 : 0x100, 4);
}

// The system's name of a process whose file the page cannot carry is its name text, never the
// '?' that would match neither it nor anything the other lists hold.
TEST(NativeProcessList, ANameOutsideThePageIsItsNameText) {
  std::string buf;
  AddRecord(buf, 8, u"x\u014D.exe ", true);
  TNativeProcessList list;
  ASSERT_TRUE(ParseProcessInformation(ByteView(buf), kBufferAddress, list));
  ASSERT_EQ(list.size(), 1u);
  // The character is spelled out as its code point, and the blank at the end of the name is kept.
  EXPECT_EQ(list[0].Text, "x<U+014D>.exe ");
}

TEST(NativeProcessList, ProcessRecordsGiveNameAndIdentifier) {
  std::string buf;
  AddRecord(buf, 0, u"", false);  // the idle process has no name
  AddRecord(buf, 4, u"System", false);
  AddRecord(buf, 0x1234, u"explorer.exe", false);
  AddRecord(buf, 77, u"elsewhere.exe", false, true);
  AddRecord(buf, 8, u"x.exe", true);
  TNativeProcessList list;
  EXPECT_TRUE(ParseProcessInformation(ByteView(buf), kBufferAddress, list));
  // Five records give three entries. The one without a name and the one whose name lies outside
  // the buffer are passed over, yet the walk goes on to the last record and still returns true.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Text, "System");
  EXPECT_EQ(list[0].Pid, 4u);
  EXPECT_EQ(list[1].Text, "explorer.exe");
  EXPECT_EQ(list[1].Pid, 0x1234u);
  EXPECT_EQ(list[2].Text, "x.exe");
  // The result is an index into the list, or -1 when the identifier is not there, as for the
  // skipped process 77.
  EXPECT_EQ(FindNativePid(list, 0x1234), 1);
  EXPECT_EQ(FindNativePid(list, 77), -1);
}

TEST(NativeProcessList, BrokenChainsEndWithWhatWasRead) {
  // The second record starts at 0x100. A step of 0x1000 from there leads to 0x1100, past the 0x300
  // bytes of the buffer; a cut at 0x150 ends the data just where that record's identifier would
  // begin.
  struct Row {
    const char* name;
    uint32_t secondNext;
    size_t cut;  // bytes kept; 0: all
  } rows[] = {
      {"next record beyond the buffer", 0x1000, 0},
      {"truncated record", 0x100, 0x150},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string buf;
    AddRecord(buf, 4, u"System", false);
    AddRecord(buf, 8, u"smss.exe", false);
    AddRecord(buf, 9, u"csrss.exe", true);
    SetLE(buf, 0x100, r.secondNext, 4);
    if (r.cut) buf.resize(r.cut);
    TNativeProcessList list;
    EXPECT_FALSE(ParseProcessInformation(ByteView(buf), kBufferAddress, list));
    // Only the first record is sure to be read in both cases; whether the damaged second one is
    // still listed is left open.
    EXPECT_GE(list.size(), 1u);
    EXPECT_EQ(list[0].Text, "System");
  }
}

TEST(NativeProcessList, HandleOwnersAreTheFirstSixteenBitsOfEachEntry) {
  // Eight bytes of header, with the entry count in the first four, then 24 bytes per entry.
  std::string buf(8 + 3 * 24, '\0');
  SetLE(buf, 0, 3, 4);
  SetLE(buf, 8, 4, 2);
  SetLE(buf, 8 + 24, 1200, 2);
  // The top bit is set, so an owner read as a signed number would come out as 0xFFFFFFFC.
  SetLE(buf, 8 + 48, 0xFFFC, 2);
  std::vector<uint32_t> pids;
  EXPECT_TRUE(ParseHandleOwners(ByteView(buf), pids));
  EXPECT_EQ(pids, (std::vector<uint32_t>{4, 1200, 0xFFFC}));
  SetLE(buf, 0, 4, 4);  // states more entries than the buffer holds
  pids.clear();
  EXPECT_FALSE(ParseHandleOwners(ByteView(buf), pids));
  // A count that does not fit is refused as a whole: the three entries that are present are not
  // returned.
  EXPECT_TRUE(pids.empty());
}

TEST(NativeProcessList, HiddenCandidatesAreNeitherSystemNorKnownProcesses) {
  const TNativeProcessList reference = {{"c:\\w\\known.exe", 500}};
  const TPidText firstModule = [](uint32_t pid) { return pid == 600 ? std::string("C:\\W\\Mod.EXE") : std::string(); };
  const TPidText imagePath = [](uint32_t pid) { return pid == 700 ? std::string("C:\\Img\\x.exe") : std::string("?"); };
  TNativeProcessList list;
  // 0, 4 and 10 are left out as system processes and 500 because the reference list has it. 600 is
  // offered twice but added once.
  for (uint32_t pid : {0u, 4u, 10u, 500u, 600u, 600u, 700u, 11u})
    AddHiddenCandidate(pid, reference, firstModule, imagePath, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Pid, 600u);
  // The text is the first module's path in lower case. When that is empty the image path is used
  // as it stands, as for 700, and a process with no known path is still listed with a question
  // mark.
  EXPECT_EQ(list[0].Text, "c:\\w\\mod.exe");
  EXPECT_EQ(list[1].Text, "C:\\Img\\x.exe");
  EXPECT_EQ(list[2].Pid, 11u);
  EXPECT_EQ(list[2].Text, "?");
}

TEST(NativeProcessList, ASecondLookDropsLateStartersAndEndedProcesses) {
  // 800 is dropped because the new list now shows it, 700 because it has ended. 600 and 900 are
  // still running and still unlisted, so they remain, in their old order.
  TNativeProcessList list = {{"c:\\a.exe", 600}, {"?", 700}, {"c:\\late.exe", 800}, {"c:\\hidden.exe", 900}};
  const TNativeProcessList now = {{"c:\\late.exe", 800}, {"c:\\known.exe", 500}};
  std::vector<uint32_t> asked;
  DropPassingCandidates(list, now, [&asked](uint32_t pid) {
    asked.push_back(pid);
    return pid != 700;  // 700 has ended
  });
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Pid, 600u);
  EXPECT_EQ(list[0].Text, "c:\\a.exe");
  EXPECT_EQ(list[1].Pid, 900u);
  EXPECT_EQ(asked, (std::vector<uint32_t>{600, 700, 900}));  // a listed process needs no question
}

TEST(NativeProcessList, OnlyKnownSystemCallStubsGiveTheirNumber) {
  // The lengths are given explicitly because the code contains zero bytes, at which a string built
  // from the pointer alone would stop. The last row is the Windows 7 one without its final byte.
  struct Row {
    const char* name;
    std::string code;
    bool known;
  } rows[] = {
      {"Windows 10 and later",
       std::string("\x4C\x8B\xD1\xB8\x36\x00\x00\x00\xF6\x04\x25\x08\x03\xFE\x7F\x01\x75\x03\x0F\x05\xC3\xCD\x2E\xC3", 24), true},
      {"Windows 7", std::string("\x4C\x8B\xD1\xB8\x36\x00\x00\x00\x0F\x05\xC3", 11), true},
      {"Wine's dispatcher path",
       std::string("\x4C\x8B\xD1\xB8\x36\x00\x00\x00\xF6\x04\x25\x08\x03\xFE\x7F\x01\x75\x03\x0F\x05\xC3\xEB\x01\xC3", 24), false},
      {"hooked entry", std::string("\xE9\x10\x20\x30\x40\x00\x00\x00\x0F\x05\xC3", 11), false},
      {"cut short", std::string("\x4C\x8B\xD1\xB8\x36\x00\x00\x00\x0F\x05", 10), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A preset value that no row yields, so the check below can tell that a refused stub leaves
    // the output untouched.
    uint32_t number = 0xDEADBEEF;
    EXPECT_EQ(ParseSyscallStub(ByteView(r.code), &number), r.known);
    EXPECT_EQ(number, r.known ? 0x36u : 0xDEADBEEFu);
  }
}

}  // namespace
}  // namespace ytk
