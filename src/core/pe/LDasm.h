// Length of one x86 instruction (32-bit and 64-bit code), for splicing function entry points.
#pragma once

#include <cstdint>

#include "core/runtime/ByteView.h"

namespace ytk {

enum class TLdMode { k32, k64 };

// What the splicer needs to know about a measured instruction besides its length.
struct TLdInstruction {
  uint32_t Length = 0;        // 0: unknown or undecodable; the caller must not copy it
  uint32_t OpcodeOffset = 0;  // the first byte after the prefixes (REX, VEX included as prefixes)
  bool HasModRM = false;
  // A memory operand addressed relative to the next instruction (64-bit mode, mod 00 rm 101):
  // the 32-bit displacement at DispOffset must be re-pointed when the instruction moves.
  bool RipRelative = false;
  uint32_t DispOffset = 0;
  uint32_t DispSize = 0;
  // A relative branch (jcc, jmp, call, loop, jcxz): its displacement of RelSize bytes at
  // RelOffset is relative to the next instruction.
  bool RelativeBranch = false;
  uint32_t RelOffset = 0;
  uint32_t RelSize = 0;
};

// Longest instruction the decoder can report: 16 prefixes + escape bytes + ModRM, SIB,
// displacement and immediates. The pointer form reads at most this many bytes.
constexpr uint32_t kMaxLdInstructionBytes = 32;

// Measures the instruction at the start of `code`. Length 0 when the bytes run out, more than 16
// prefixes precede the opcode, or the opcode is one the decoder does not know.
TLdInstruction DecodeInstruction(ByteView code, TLdMode mode);

// The length of the 32-bit instruction at `code` (which must be readable for
// kMaxLdInstructionBytes bytes), prefixes included; 0 when it cannot be measured. `opcodePtr`,
// when given, receives the address of the opcode byte and is left alone on 0.
uint32_t InstructionLength(const void* code, const uint8_t** opcodePtr = nullptr);
// The same for code of the given mode.
uint32_t InstructionLength(const void* code, TLdMode mode, const uint8_t** opcodePtr = nullptr);

}  // namespace ytk
