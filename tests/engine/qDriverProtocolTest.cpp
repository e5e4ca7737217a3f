// Protocol v1 of the kernel drivers: control codes, the registration check both sides compute,
// and the readers of the tables a driver hands back.
#include "engine/drivers/qDriverProtocol.h"

#include <gtest/gtest.h>

#include "SimulatedDriver.h"

namespace ytk::driverv1 {
namespace {

using ytktest::Hex;

TEST(DriverProtocol, ControlCodesOfTheFunctionNumbers) {
  struct Row {
    uint32_t fn;
    uint32_t code;
  } rows[] = {
      {kFnGetSDTAddress, 0x222000},
      {kFnGetDriverDispatchTable, 0x222028},
      {kFnReadKernelMemoryBlock, 0x222048},
      {kFnGetSDTAddress + kPartnerFunctionShift, 0x222040},
      {kFnReadKernelMemoryBlock + kPartnerFunctionShift, 0x222088},
      {kFnSGSetTrustedRun, 0x222058},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(RequestCode(r.fn), r.code) << std::hex << r.fn;
    EXPECT_EQ(FunctionOfCode(r.code), r.fn);
  }
}

// The driver computes the same numbers: a change here is a change of the protocol.
TEST(DriverProtocol, RegistrationCheckIsPinned) {
  EXPECT_EQ(ClientCheck(TClientKind::kMain, 1000, 0x1234, 0xABC), 0x85486321u);
  EXPECT_EQ(ClientCheck(TClientKind::kRootkit, 1000, 0x1234, 0xABC), 0x3D6CF236u);
  const TRequest r = RegisterClientRequest(TClientKind::kMain, kFnRegisterClient, 1000, 0x1234, 0xABC);
  EXPECT_EQ(Hex(r.In), "E8 03 00 00 21 63 48 85 4B 12 00 00 E7 0A 00 00");
  EXPECT_EQ(r.OutSize, kLongReplyBytes);
}

TEST(DriverProtocol, DriverAcceptsOnlyAnExactRegistration) {
  for (TClientKind kind : {TClientKind::kMain, TClientKind::kRootkit}) {
    const std::string good = RegisterClientRequest(kind, 0, 4242, 7, kClientRandomBound - 1).In;
    uint32_t pid = 0;
    ASSERT_TRUE(AcceptClient(kind, ByteView(good), &pid));
    EXPECT_EQ(pid, 4242u);
    // The other driver's formula does not pass.
    EXPECT_FALSE(AcceptClient(kind == TClientKind::kMain ? TClientKind::kRootkit : TClientKind::kMain, ByteView(good),
                              nullptr));
    // Any flipped bit of the check value or of a random number is refused; a changed PID with
    // the old check value too.
    for (size_t byte = 0; byte < good.size(); ++byte) {
      std::string bad = good;
      bad[byte] ^= 0x01;
      EXPECT_FALSE(AcceptClient(kind, ByteView(bad), nullptr)) << "byte " << byte;
    }
    EXPECT_FALSE(AcceptClient(kind, ByteView(good + std::string(1, '\0')), nullptr));
    EXPECT_FALSE(AcceptClient(kind, ByteView(good.substr(0, 15)), nullptr));
    // A random number at the bound is no number the program draws.
    EXPECT_FALSE(AcceptClient(kind, ByteView(RegisterClientRequest(kind, 0, 4242, kClientRandomBound, 1).In), nullptr));
  }
}

TEST(DriverProtocol, ProcessTableEntries) {
  std::string table = ProcessTableBytes({{0, 4, "System"}, {2, 600, "sixteen-chars-ab"}, {254, 9, "last"}});
  ASSERT_EQ(table.size(), kProcessTableBytes);
  // Entry 1 is free (PID 0xFFFFFFFF) and is not listed, whatever its name bytes hold.
  table.replace(32 + 8, 5, "ghost");
  const std::vector<TPMProcess> list = ReadProcessTable(ByteView(table));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Index, 0u);
  EXPECT_EQ(list[0].Pid, 4u);
  EXPECT_EQ(list[0].Name, "System");
  // Sixteen non-zero bytes have no terminator inside the entry and are read whole.
  EXPECT_EQ(list[1].Index, 2u);
  EXPECT_EQ(list[1].Name, "sixteen-chars-ab");
  EXPECT_EQ(list[2].Index, 254u);
  // A short reply lists the whole entries it holds.
  EXPECT_EQ(ReadProcessTable(ByteView(table).Sub(0, 3 * 32 + 5)).size(), 2u);
}

TEST(DriverProtocol, NamePathAndModuleReplies) {
  EXPECT_EQ(ReadProcessName(ByteView(std::string("cmd.exe\0junk", 12))), "cmd.exe");
  EXPECT_EQ(ReadProcessName(ByteView(std::string(17, 'n') + "beyond")), std::string(17, 'n'));

  const std::u16string path501(kMaxPathChars, u'p');
  std::string reply = PathBytes(path501);
  EXPECT_EQ(reply.size(), 1002u);  // no room for a terminator: the 501 characters fill the reply
  EXPECT_EQ(ReadPath(ByteView(reply + "xx")), path501);
  EXPECT_EQ(ReadPath(ByteView(PathBytes(u"C:\\a.exe") + "g\0a\0")), u"C:\\a.exe");

  const std::vector<TPMModule> modules = ReadModuleTable(
      ByteView(ModuleTableBytes({{0x80400000, 0x1000}, {0, 0x2000}, {0xF8000000, 0x300}})));
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[1].Base, 0xF8000000u);
  EXPECT_EQ(modules[1].Size, 0x300u);

  const TIDTRegister idt = ReadIDTRegister(ByteView(IDTRegisterBytes({0x07FF, 0x8003F400})));
  EXPECT_EQ(idt.Limit, 0x07FF);
  EXPECT_EQ(idt.Base, 0x8003F400u);
  EXPECT_EQ(ReadIDTRegister(ByteView(std::string(5, '\x01'))).Base, 0u);
}

}  // namespace
}  // namespace ytk::driverv1
