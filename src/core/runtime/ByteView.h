// A read-only view of bytes: the one way portable readers receive input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ytk {

// True when [off, off + len) lies inside a buffer of `size` bytes. Subtraction form, so no
// offset or length read from a file can overflow the test.
constexpr bool InBounds(uint64_t size, uint64_t off, uint64_t len) {
  return off <= size && len <= size - off;
}

class ByteView {
 public:
  constexpr ByteView() = default;
  constexpr ByteView(const void* data, uint64_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}
  ByteView(std::string_view s) : ByteView(s.data(), s.size()) {}  // NOLINT: implicit on purpose
  ByteView(const std::string& s) : ByteView(s.data(), s.size()) {}  // NOLINT

  const uint8_t* data() const { return data_; }
  // The bytes as characters, for text formats.
  std::string_view Chars() const {
    return std::string_view(reinterpret_cast<const char*>(data_), static_cast<size_t>(size_));
  }
  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Pointer to [off, off + len), or nullptr when that range is not inside the view.
  const uint8_t* Need(uint64_t off, uint64_t len) const {
    return InBounds(size_, off, len) ? data_ + off : nullptr;
  }
  // A member view; empty when the range is not inside.
  ByteView Sub(uint64_t off, uint64_t len) const {
    return InBounds(size_, off, len) ? ByteView(data_ + off, len) : ByteView();
  }
  // Everything from off on; empty when off is past the end.
  ByteView From(uint64_t off) const { return off <= size_ ? ByteView(data_ + off, size_ - off) : ByteView(); }

  bool U8(uint64_t off, uint8_t* v) const {
    const uint8_t* p = Need(off, 1);
    if (!p) return false;
    *v = p[0];
    return true;
  }
  bool U16(uint64_t off, uint16_t* v) const {
    const uint8_t* p = Need(off, 2);
    if (!p) return false;
    *v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return true;
  }
  bool U32(uint64_t off, uint32_t* v) const {
    const uint8_t* p = Need(off, 4);
    if (!p) return false;
    *v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return true;
  }
  bool U64(uint64_t off, uint64_t* v) const {
    uint32_t lo, hi;
    if (!U32(off, &lo) || !U32(off + 4, &hi) || off + 4 < off) return false;
    *v = (static_cast<uint64_t>(hi) << 32) | lo;
    return true;
  }
  // Bytes [off, off + len) as a string; empty when not inside.
  std::string Str(uint64_t off, uint64_t len) const {
    const uint8_t* p = Need(off, len);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len)) : std::string();
  }

 private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

// A text stored as a 16-bit little-endian length and that many bytes, at Pos; Pos moves past it.
// False, Pos unchanged, when either part is not inside the view.
inline bool ReadLenPrefixed16(ByteView v, uint64_t& pos, std::string& text) {
  uint16_t len;
  if (!v.U16(pos, &len)) return false;
  const uint8_t* p = v.Need(pos + 2, len);
  if (!p) return false;
  text.assign(reinterpret_cast<const char*>(p), len);
  pos += 2 + static_cast<uint64_t>(len);
  return true;
}

// Little-endian writers for the stored formats' builders.
inline void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace ytk
