// The portable rules of the user-mode hook search: the name filters, the description of modified
// code and the redirect patch.
#include "engine/rootkits/qUserModeHooks.h"

#include "core/runtime/ByteView.h"
#include "core/pe/LDasm.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "engine/rootkits/qRootkitCommon.h"

namespace ytk {

namespace {
// No more leading no-operation bytes are skipped before the first instruction is judged.
constexpr uint32_t kMaxLeadingNops = 10;
}  // namespace

std::string PrepareExportFilter(const std::string& list) {
  // " ReadFile,WriteFile " becomes "readfile,writefile,". The added comma gives the last name the
  // same ending as the others, which the key in ExportPasses needs.
  const std::string t = AnsiLowerCase(Trim(list));
  return t.empty() ? list : t + ",";
}

bool ExportPasses(const std::string& name, const std::string& include, const std::string& exclude) {
  // The comma in the key keeps "readfile" from matching an entry "readfileex,".
  const std::string key = AnsiLowerCase(name) + ",";
  if (!Trim(include).empty() && !ContainsStr(include, key)) return false;
  // A name in both lists is refused, because the exclude list is tested even after the include
  // list has let it through.
  return Trim(exclude).empty() || !ContainsStr(exclude, key);
}

std::string DescribeModifiedCode(const uint8_t* live, uint64_t liveAddress, const std::string& head,
                                 const std::function<bool(uint64_t cell, uint64_t* value)>& readCell) {
  uint32_t n = 0;
  while (n < kMaxLeadingNops && live[n] == 0x90) ++n;
  std::string extra = n > 0 ? ", $YTK0384 " + std::to_string(n) + " $YTK0579" : std::string();
  // n is at most 10, so the opcode and the operand bytes read below end at index 15, inside the 20
  // bytes.
  const uint8_t op = live[n];
  switch (op) {
    // Pushes of a register or a constant, and pop rcx (59).
    case 0x50: case 0x53: case 0x56: case 0x57: case 0x59: case 0x68: case 0x6A:
      return head + " $YTK0715" + extra;
    case 0xCC:
      return head + " $YTK0713" + extra;
    case 0xE9: {
      const ByteView v(live, kUserCodeBytes);
      uint32_t disp = 0;
      v.U32(n + 1, &disp);
      // The distance counts from the end of the five-byte jump and is signed. With code at 0x1000,
      // two leading no-operations and a distance of 0x10, the target is 0x1000 + 2 + 5 + 0x10 =
      // 0x1017.
      const uint64_t target = liveAddress + n + 5 + static_cast<int64_t>(static_cast<int32_t>(disp));
      AppendToDelimitedList(extra, "[" + HexText(target, 8) + "]", ",");
      return head + " $YTK0714" + extra;
    }
    case 0xFF: {
      if (live[n + 1] != 0x25) return std::string();
      // jmp [rip + disp32]: the address shown is the one stored in the cell.
      const TLdInstruction ins = DecodeInstruction(ByteView(live + n, kUserCodeBytes - n), TLdMode::k64);
      uint32_t disp = 0;
      uint64_t target = 0;
      if (ins.Length && ins.RipRelative && ByteView(live + n, kUserCodeBytes - n).U32(ins.DispOffset, &disp)) {
        const uint64_t cell = liveAddress + n + ins.Length + static_cast<int64_t>(static_cast<int32_t>(disp));
        // When the cell can't be read, its own address is shown instead of the target.
        if (!readCell(cell, &target)) target = cell;
      }
      AppendToDelimitedList(extra, "[" + HexText(target, 8) + "]", ",");
      return head + " $YTK0714" + extra;
    }
    default:
      return head + " $YTK0716" + extra;
  }
}

std::string RedirectPatchBytes(uint64_t target) {
  // The length is given because the text holds zero bytes, at the first of which a plain C string
  // would end. Six bytes of jump and eight of cell make 14.
  std::string p("\xFF\x25\x00\x00\x00\x00", 6);
  for (int i = 0; i < 8; ++i) p.push_back(static_cast<char>((target >> (8 * i)) & 0xFF));
  return p;
}

}  // namespace ytk
