// Instruction lengths: hand-picked cases in both modes, and the objdump corpus
// (tests/core/ldasm/make_corpus.py writes data/ldasm_corpus32.txt and ldasm_corpus64.txt).
#include "core/pe/LDasm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestUtil.h"

using namespace ytk;

namespace {

std::string Hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

struct Case {
  const char* name;
  const char* hex;  // the instruction, followed by filler where the decoder may look further
  uint32_t length;
};

void CheckCases(TLdMode mode, const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    std::string bytes = Hex(c->hex);
    const uint32_t exact = static_cast<uint32_t>(bytes.size());
    bytes.append(kMaxLdInstructionBytes, '\x90');
    EXPECT_EQ(DecodeInstruction(ByteView(bytes), mode).Length, c->length);
    if (c->length != 0 && c->length == exact) {
      // Cut one byte short, the instruction cannot be measured.
      EXPECT_EQ(DecodeInstruction(ByteView(bytes.data(), exact - 1), mode).Length, 0u);
    }
  }
}

const Case k32[] = {
    {"push ebp", "55", 1},
    {"mov edi,edi", "8bff", 2},
    {"mov ebp,esp", "8bec", 2},
    {"sub esp,10h", "83ec10", 3},
    {"sub esp,100h", "81ec00010000", 6},
    {"push 0", "6a00", 2},
    {"push imm32", "6801020304", 5},
    {"call rel32", "e801020304", 5},
    {"mov ax,imm16", "66b80102", 4},
    {"SIB disp8", "8b442408", 4},
    {"SIB base 5 mod 0", "8b042501020304", 7},
    {"call [abs]", "ff1501020304", 6},
    {"16-bit mod 1", "678b4602", 4},
    {"16-bit rm 6 mod 0", "678b060102", 5},
    {"test cl,1", "f6c101", 3},
    {"not cl", "f6d1", 2},
    {"test ecx,imm32", "f7c101020304", 6},
    {"test cl,1 via reg 1", "f6c901", 3},
    {"mov eax,[moffs32]", "a101020304", 5},
    {"mov eax,[moffs16]", "67a10102", 4},
    {"jz rel32", "0f8401020304", 6},
    {"3DNow suffix", "0f0fc0b4", 4},
    {"enter", "c8100000", 4},
    {"far call", "9a010203040506", 7},
    {"ret imm16", "c20800", 3},
    // x87 takes a full ModRM operand: fld dword [ebp+8] is 3 bytes, not 2.
    {"fld [ebp+8]", "d94508", 3},
    {"fstp st1", "ddd9", 2},
    {"fld [abs]", "d90501020304", 6},
    {"nop dword [eax+eax]", "0f1f440000", 5},
    {"endbr32", "f30f1efb", 4},
    {"popcnt", "f30fb8c1", 4},
    {"pshufb (0F 38)", "660f3800c1", 5},
    {"palignr (0F 3A)", "660f3a0fc108", 6},
    {"VEX vbroadcastss", "c4e2791800", 5},
    {"les with memory", "c40601020304", 2},
    {"inc eax is no REX", "40", 1},
    {"undefined 0F 04", "0f04", 0},
    {"undefined D6", "d6", 0},
    {"16 prefixes", "2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e90", 17},
    {"17 prefixes", "2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e90", 0},
};

const Case k64[] = {
    {"sub rsp,28h", "4883ec28", 4},
    {"mov [rsp+8],rbx", "48895c2408", 5},
    {"push rbx", "53", 1},
    {"push r12", "4154", 2},
    {"mov rax,imm64", "48b80102030405060708", 10},
    {"mov eax,imm32", "b801020304", 5},
    {"mov r8d,imm32", "41b801020304", 6},
    {"mov rax,[rip+d]", "488b0501020304", 7},
    {"lea rcx,[rip+d]", "488d0d01020304", 7},
    {"jmp [rip+d]", "ff2501020304", 6},
    {"mov eax,[moffs64]", "a10102030405060708", 9},
    {"mov eax,[moffs32]", "67a101020304", 6},
    {"mov rax,[moffs64]", "48a10102030405060708", 10},
    {"add rax,imm32 (REX.W over 66)", "664805010203040506", 7},
    {"mov ax,imm16", "66b80102", 4},
    {"test byte [rip+d],1", "f60501020304ff", 7},
    {"call rel32", "e801020304", 5},
    {"jne rel8", "7510", 2},
    {"jz rel32", "0f8401020304", 6},
    {"syscall stub", "4c8bd1", 3},
    {"mov eax,syscall number", "b855000000", 5},
    {"vzeroupper", "c5f877", 3},
    {"vmovdqu ymm0,[rcx]", "c5fe6f01", 4},
    {"undefined push es", "06", 0},
    {"EVEX refused", "62f17c481000", 0},
    {"66 with call: makers disagree", "66e801020304", 0},
};

TEST(LDasm, Lengths32) { CheckCases(TLdMode::k32, std::begin(k32), std::end(k32)); }
TEST(LDasm, Lengths64) { CheckCases(TLdMode::k64, std::begin(k64), std::end(k64)); }

TEST(LDasm, ReportsRipRelativeOperandsAndBranches) {
  const std::string lea = Hex("488d0d10203040");
  TLdInstruction r = DecodeInstruction(ByteView(lea), TLdMode::k64);
  EXPECT_EQ(r.Length, 7u);
  EXPECT_TRUE(r.RipRelative);
  EXPECT_EQ(r.DispOffset, 3u);
  EXPECT_EQ(r.DispSize, 4u);
  EXPECT_FALSE(r.RelativeBranch);
  // The same bytes in 32-bit code are an absolute address.
  const std::string abs32 = Hex("8d0d10203040");
  EXPECT_FALSE(DecodeInstruction(ByteView(abs32), TLdMode::k32).RipRelative);
  // An immediate after the displacement: cmp dword [rip+d], 1.
  const std::string cmp = Hex("833d1020304001");
  r = DecodeInstruction(ByteView(cmp), TLdMode::k64);
  EXPECT_EQ(r.Length, 7u);
  EXPECT_TRUE(r.RipRelative);
  EXPECT_EQ(r.DispOffset, 2u);

  struct Branch {
    const char* hex;
    uint32_t relOffset, relSize;
  } branches[] = {{"e810203040", 1, 4}, {"e910203040", 1, 4}, {"eb10", 1, 1},
                  {"7410", 1, 1},       {"e310", 1, 1},       {"0f8510203040", 2, 4}};
  for (const Branch& b : branches) {
    SCOPED_TRACE(b.hex);
    const std::string code = Hex(b.hex);
    for (TLdMode mode : {TLdMode::k32, TLdMode::k64}) {
      r = DecodeInstruction(ByteView(code), mode);
      EXPECT_TRUE(r.RelativeBranch);
      EXPECT_EQ(r.RelOffset, b.relOffset);
      EXPECT_EQ(r.RelSize, b.relSize);
    }
  }
  EXPECT_FALSE(DecodeInstruction(ByteView(Hex("ff1510203040")), TLdMode::k32).RelativeBranch);
}

TEST(LDasm, PointerFormGivesOpcodeAddress) {
  const std::string code = Hex("662e8b442408") + std::string(kMaxLdInstructionBytes, '\x90');
  const uint8_t* op = nullptr;
  EXPECT_EQ(InstructionLength(code.data(), &op), 6u);
  EXPECT_EQ(op, reinterpret_cast<const uint8_t*>(code.data()) + 2);
  const std::string bad = std::string(17, '\x2e') + std::string(kMaxLdInstructionBytes, '\x90');
  const uint8_t* untouched = reinterpret_cast<const uint8_t*>(&code);
  op = untouched;
  EXPECT_EQ(InstructionLength(bad.data(), &op), 0u);
  EXPECT_EQ(op, untouched);
  EXPECT_EQ(InstructionLength(code.data(), TLdMode::k64, nullptr), 6u);
}

// Every window objdump measured must get objdump's length, or 0 (refused); the refusals stay
// few, and none among the real entry points of Wine's DLLs.
void CheckCorpus(const char* file, TLdMode mode) {
  std::ifstream in(ytktest::DataFile(YTK_TEST_DATA, file));
  ASSERT_TRUE(in.good()) << file;
  std::string line;
  int total = 0, refused = 0, dll = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string tag, hex;
    uint32_t expected = 0;
    row >> tag >> hex >> expected;
    const std::string bytes = Hex(hex);
    const uint32_t got = DecodeInstruction(ByteView(bytes), mode).Length;
    ++total;
    if (tag.rfind("dll:", 0) == 0) {
      ++dll;
      EXPECT_EQ(got, expected) << tag << " " << hex;
    } else if (got == 0) {
      ++refused;
    } else {
      EXPECT_EQ(got, expected) << tag << " " << hex;
    }
  }
  EXPECT_GT(total, 1000);
  EXPECT_LT(refused * 100, total * 15) << refused << " of " << total << " refused";
  if (mode == TLdMode::k64) {
    EXPECT_GT(dll, 20);
  }
}

TEST(LDasm, AgreesWithObjdump32) { CheckCorpus("ldasm_corpus32.txt", TLdMode::k32); }
TEST(LDasm, AgreesWithObjdump64) { CheckCorpus("ldasm_corpus64.txt", TLdMode::k64); }

}  // namespace
