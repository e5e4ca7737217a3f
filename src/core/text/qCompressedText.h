// Dictionary-compressed texts of the databases: the fixed word table, the expander and the
// compressor the database builder uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/runtime/ByteView.h"

namespace ytk {

// Code bytes of the compressed form. Every other byte (0 and 7..255) stands for itself.
enum CompressedTextCode : uint8_t {
  kCodeWord = 1,        // + word index
  kCodeCrLf = 2,
  kCodeOpenCall = 3,    // "('"
  kCodeCloseCall = 4,   // "')"
  kCodeWordPrefix = 5,  // + word index + length
  kCodeGuid = 6,        // + 16 bytes of a GUID in its memory layout
};

// Words 0..186; every stored script text relies on these exact entries and their order.
constexpr size_t kDictWordCount = 187;
// The word of Index; empty for an index without a word (187 and above).
std::string_view DictWord(size_t index);

// The first 16 bytes as a GUID in the Windows memory layout (32-bit, two 16-bit little-endian
// fields, then 8 bytes), written 8-4-4-4-12 in upper-case hex without braces; empty when fewer
// than 16 bytes are given.
std::string PackedGuidToStr(ByteView bytes);

// Expands a stored text. Damaged texts stay harmless: a word index without a word appends
// nothing, and a code whose argument bytes are cut off ends the text there.
std::string ExpandCompressedText(ByteView text);

// Compresses Text so that ExpandCompressedText gives it back exactly, using the shortest
// combination of words, word prefixes, CR LF, "('", "')" and GUID codes. Bytes 1..6 have no
// representation (they are the codes and no expansion produces them): such a text is refused,
// Out is emptied and BadOffset (when given) receives the offset of the first one.
bool CompressText(std::string_view text, std::string* out, size_t* badOffset = nullptr);

}  // namespace ytk
