// The buffer family: a file's bytes read into the script object, read back by position, and the
// signature search over them.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/text/qHex.h"
#include "core/files/qNameStream.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"

namespace ytk {

using pas::HostCall;
using pas::ScriptError;
using pas::Value;

namespace {

// Each digit shifts the earlier ones up by four bits, and those beyond 32 bits fall off, so long
// text cannot fail: "1A4F" gives 4F. Empty text or a character that is no hex digit raises
// EConvertError, which a script can catch.
int32_t HexByteOf(const std::string& text) {
  // Any length of hex digits; the low byte is kept, as the pattern language defines.
  const std::string t = Trim(text);
  if (t.empty()) throw ScriptError("'" + text + "' is not a valid hexadecimal value", "EConvertError");
  uint32_t v = 0;
  for (char c : t) {
    const int d = HexDigitValue(c);
    if (d < 0) throw ScriptError("'" + text + "' is not a valid hexadecimal value", "EConvertError");
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v & 0xFF);
}

// One step of a parsed signature. The value field is the byte to compare with, except for kSkip,
// where it is the number of bytes to pass over; mask has a meaning for kMasked alone.
struct SignElement {
  enum Kind : uint8_t { kSkip, kScanTo, kAnyBut, kMasked, kExact } kind;
  uint8_t value;
  uint8_t mask;
};

}  // namespace

namespace {

// Reads Len bytes from Start of the file; false on any error. Files of 2 GiB and more are refused.
bool ReadFilePart(const std::string& fileName, int64_t rel, int64_t len, bool whole, std::vector<uint8_t>* out) {
  out->clear();
  std::ifstream f(NameStreamPath(fileName), std::ios::binary);
  if (!f) return false;
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  // tellg answers -1 on failure. The upper bound also keeps positions in a loaded buffer within
  // the int32_t that SearchSign returns.
  if (size < 0 || size >= std::numeric_limits<int32_t>::max()) return false;
  int64_t start = 0, count = size;
  if (!whole) {
    // A negative rel counts from the end of the file: -4 in a 10-byte file starts at 6. BufferPos
    // counts from the last byte instead, so -4 there means 5.
    start = rel < 0 ? size + rel : rel;
    if (start < 0) start = 0;
    count = len == 0 ? size : len;
    if (count < 0) return false;
    // A range that runs past the end is cut: 8 bytes from 6 in a 10-byte file become 4. A start at
    // or past the end leaves 0 bytes, which still counts as a successful read.
    if (start + count > size) count = start >= size ? 0 : size - start;
  }
  out->resize(static_cast<size_t>(count));
  if (count == 0) return true;
  f.seekg(start, std::ios::beg);
  f.read(reinterpret_cast<char*>(out->data()), count);
  // A short read gives up what did arrive, so the caller gets the full range or nothing.
  if (f.gcount() != count) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace

namespace {

// Get positions: a negative ARel counts back from the last byte, so -1 is the one before it.
int64_t BufferPos(const TYtkUserScript& s, int64_t rel) {
  return rel >= 0 ? rel : std::max<int64_t>(0, static_cast<int64_t>(s.Buffer.size()) - 1 + rel);
}

// Count bytes at P, lowest first; 0 when they do not all lie in the buffer.
uint32_t BufferBytesAt(const TYtkUserScript& s, int64_t p, int count) {
  if (p < 0 || p + count > static_cast<int64_t>(s.Buffer.size())) return 0;
  uint32_t v = 0;
  // Walking down from the highest position leaves the first byte lowest: the bytes 34 12 read as a
  // word give 1234 hex.
  for (int i = count - 1; i >= 0; --i) v = (v << 8) | s.Buffer[static_cast<size_t>(p + i)];
  return v;
}

void LoadBuffer(TYtkUserScript& s, HostCall& c, bool whole) {
  auto& a = c.args;
  std::vector<uint8_t> data;
  const bool ok = ReadFilePart(ExpandFolderMacros(a[0].AsString()), whole ? 0 : a[1].AsInt(), whole ? 0 : a[2].AsInt(),
                               whole, &data);
  // A failed load empties the buffer, so a script that ignores the result cannot go on reading the
  // previous file. An argument that does not convert raises before this point and leaves the old
  // buffer in place.
  s.Buffer = ok ? std::move(data) : std::vector<uint8_t>();
  c.result = Value(ok);
}

void ResultBufferBytes(TYtkUserScript& s, HostCall& c, int count) {
  // The unsigned result is widened to 64 bits, so four FF bytes read as 4294967295 and not as -1.
  c.result = Value(static_cast<int64_t>(BufferBytesAt(s, BufferPos(s, c.args[0].AsInt()), count)));
}

}  // namespace

void LibLoadFileToBuffer(TYtkUserScript& s, HostCall& c) { LoadBuffer(s, c, true); }
void LibLoadFileToBufferEx(TYtkUserScript& s, HostCall& c) { LoadBuffer(s, c, false); }

void LibFreeBuffer(TYtkUserScript& s, HostCall& c) {
  s.Buffer.clear();
  // clear alone keeps the capacity; this asks the vector to give the memory back.
  s.Buffer.shrink_to_fit();
  c.result = Value(true);
}

void LibGetBufferSize(TYtkUserScript& s, HostCall& c) { c.result = Value(static_cast<int64_t>(s.Buffer.size())); }
void LibGetBufferByte(TYtkUserScript& s, HostCall& c) { ResultBufferBytes(s, c, 1); }
void LibGetBufferWord(TYtkUserScript& s, HostCall& c) { ResultBufferBytes(s, c, 2); }
void LibGetBufferDWord(TYtkUserScript& s, HostCall& c) { ResultBufferBytes(s, c, 4); }

void LibGetBufferStr(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  const int64_t size = static_cast<int64_t>(s.Buffer.size());
  const int64_t p = BufferPos(s, a[0].AsInt());
  int64_t len = a[1].AsInt();
  std::string out;
  if (len >= 0) {
    // Length 0 means up to the end, and a longer one is cut there: 5 bytes from 7 in a 10-byte
    // buffer give 3. A negative length, or a position past the end, gives an empty text.
    if (len == 0) len = size - p;
    if (p + len > size) len = size - p;
    if (p >= 0 && p < size && len > 0)
      out.assign(reinterpret_cast<const char*>(s.Buffer.data()) + p, static_cast<size_t>(len));
  }
  c.result = Value(std::move(out));
}

void LibSearchSign(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  c.result = Value(static_cast<int64_t>(s.SearchSign(a[0].AsString(), a[1].AsInt(), a[2].AsInt())));
}

// Parses the signature into elements, then tries them at each start position from p upwards and
// answers the first that fits, or -1. The range is checked before parsing, so malformed hex raises
// an error only when there is something to search.
int32_t TYtkUserScript::SearchSign(const std::string& sign, int64_t rel, int64_t len) {
  const int64_t n = static_cast<int64_t>(Buffer.size());
  int64_t last = n - 1;
  int64_t p = rel > 0 ? rel : (rel < 0 ? n - 1 + rel : 0);
  if (p < 0) p = 0;
  // The search window is cut to the buffer: in 10 bytes, rel 2 and len 4 give last = 6, while len
  // 0 or below leaves last at 9.
  if (len > 0) last = p + len;
  last = std::min(last, n - 1);
  if (p > n - 1 || last < 0 || p > last) return -1;

  std::vector<SignElement> elems;
  // The added blank closes the final token, so the loop needs no extra step after it. Repeated
  // blanks give empty tokens, which are skipped before tok[0] is read.
  const std::string text = Trim(sign) + " ";
  size_t start = 0;
  for (size_t sp = text.find(' '); sp != std::string::npos; start = sp + 1, sp = text.find(' ', start)) {
    const std::string tok = Trim(text.substr(start, sp - start));
    if (tok.empty()) continue;
    SignElement e{SignElement::kExact, 0, 0};
    const std::string rest = tok.substr(1);
    switch (tok[0]) {
      case '?': {
        const int32_t count = StrToIntDefImpl(rest.substr(0, 20), 1);
        e.kind = SignElement::kSkip;
        // The count is kept in one byte and is at least 1, so an element always moves forward:
        // "?3" skips 3 bytes, "?300" skips 44, and "?0" skips 1.
        e.value = static_cast<uint8_t>(count);
        if (e.value == 0) e.value = 1;
        break;
      }
      case '*':
      case '!':
        e.kind = tok[0] == '*' ? SignElement::kScanTo : SignElement::kAnyBut;
        e.value = static_cast<uint8_t>(HexByteOf(rest.substr(0, 5)));
        break;
      case '~': {
        const std::string part = rest.substr(0, 5);
        const size_t comma = part.find(',');
        // A masked element needs both parts, value first: "~40,F0" accepts 4A, since 4A and F0
        // give 40. A value with bits outside its mask can never match.
        if (comma == std::string::npos) return -1;
        e.kind = SignElement::kMasked;
        e.value = static_cast<uint8_t>(HexByteOf(part.substr(0, comma)));
        e.mask = static_cast<uint8_t>(HexByteOf(Trim(part.substr(comma + 1))));
        break;
      }
      default:
        e.value = static_cast<uint8_t>(HexByteOf(tok));
        break;
    }
    elems.push_back(e);
  }
  if (elems.empty()) return -1;

  // The byte at Last is never read: a match has to end before it (kept as database scripts expect).
  auto matchAt = [&](int64_t q) {
    int64_t r = q;
    size_t i = 0;
    while (i < elems.size() && r < last) {
      const SignElement& e = elems[i];
      const uint8_t b = Buffer[static_cast<size_t>(r)];
      switch (e.kind) {
        case SignElement::kSkip: r += e.value; ++i; break;
        // Takes the first equal byte and never goes back to a later one. For "*41 42" on 41 00 41
        // 42, start 0 fails at 00, but start 1 scans on to the second 41 and matches.
        case SignElement::kScanTo: if (b == e.value) ++i; ++r; break;
        case SignElement::kAnyBut: if (b == e.value) return false; ++i; ++r; break;
        case SignElement::kExact: if (b != e.value) return false; ++i; ++r; break;
        case SignElement::kMasked: if ((b & e.mask) != e.value) return false; ++i; ++r; break;
      }
    }
    // Running out of bytes with elements left is a failure, and so is a match that moves r up to
    // last. In a 10-byte buffer searched whole, a one-byte signature is found at 7 but not at 8.
    return i == elems.size() && r < last;
  };
  for (int64_t q = p; q < last; ++q) {
    if (matchAt(q)) return static_cast<int32_t>(q);
    CheckAbort();
  }
  return -1;
}

}  // namespace ytk
