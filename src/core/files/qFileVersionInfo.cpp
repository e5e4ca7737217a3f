// Version block reader: VS_VERSIONINFO and its StringFileInfo and VarFileInfo children.
#include "core/files/qFileVersionInfo.h"

#include <cstdio>

namespace ytk {

namespace {

// Every node: length (whole node with children), value length, type, then the UTF-16 key
// with its NUL, padded to 32 bits, then the value, padded, then the children.
constexpr uint64_t kNodeLength = 0x00;
constexpr uint64_t kNodeValueLength = 0x02;
constexpr uint64_t kNodeType = 0x04;
constexpr uint64_t kNodeKey = 0x06;
constexpr uint64_t kNodeHeaderBytes = 0x06;
constexpr uint16_t kNodeTypeText = 1;  // value length counts UTF-16 units, else bytes

// VS_FIXEDFILEINFO.
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint64_t kFixedSignature = 0x00;
constexpr uint64_t kFixedFileVersionMS = 0x08;
constexpr uint64_t kFixedFileVersionLS = 0x0C;
constexpr uint64_t kFixedProductVersionMS = 0x10;
constexpr uint64_t kFixedProductVersionLS = 0x14;
constexpr uint64_t kFixedInfoBytes = 0x34;

constexpr uint64_t Align4(uint64_t off) { return (off + 3) & ~uint64_t{3}; }

struct Node {
  uint64_t end = 0;  // offset past the node inside the block
  std::u16string key;
  ByteView value;          // the value bytes, clipped to the node
  uint64_t children = 0;   // offset of the first child
};

// The node at Off inside [Off, Limit) of Block. Offsets stay relative to the block's start,
// where the format's 32-bit padding is counted from.
TVersionInfoStatus ReadNode(ByteView block, uint64_t off, uint64_t limit, Node& node) {
  uint16_t length = 0, valueLength = 0, type = 0;
  if (!block.U16(off + kNodeLength, &length) || !block.U16(off + kNodeValueLength, &valueLength) ||
      !block.U16(off + kNodeType, &type)) {
    return TVersionInfoStatus::kTruncated;
  }
  if (length < kNodeHeaderBytes) return TVersionInfoStatus::kCorrupt;
  if (!InBounds(limit, off, length)) return TVersionInfoStatus::kTruncated;
  node.end = off + length;
  node.key.clear();
  uint64_t pos = off + kNodeKey;
  for (;;) {
    uint16_t ch = 0;
    if (pos + 2 > node.end || !block.U16(pos, &ch)) return TVersionInfoStatus::kTruncated;
    pos += 2;
    if (ch == 0) break;
    node.key.push_back(static_cast<char16_t>(ch));
  }
  const uint64_t valueOff = Align4(pos);
  const uint64_t valueBytes = type == kNodeTypeText ? uint64_t{valueLength} * 2 : valueLength;
  // Writers disagree on whether a text's length counts units or bytes; the node's own end is
  // the one bound they all keep.
  const uint64_t avail = valueOff < node.end ? node.end - valueOff : 0;
  node.value = block.Sub(valueOff, valueBytes < avail ? valueBytes : avail);
  node.children = Align4(valueOff + valueBytes);
  return TVersionInfoStatus::kOk;
}

bool SameKey(const std::u16string& key, std::string_view name) {
  if (key.size() != name.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char16_t a = key[i];
    char16_t b = static_cast<unsigned char>(name[i]);
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

std::u16string TextValue(ByteView value) {
  std::u16string text;
  for (uint64_t pos = 0; pos + 2 <= value.size(); pos += 2) {
    uint16_t ch = 0;
    value.U16(pos, &ch);
    if (ch == 0) break;
    text.push_back(static_cast<char16_t>(ch));
  }
  return text;
}

std::string NarrowKey(const std::u16string& key) {
  std::string s;
  for (char16_t c : key) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return s;
}

// Calls Visit(node) for each child inside [First, End); stops at the first damaged one.
template <typename Visit>
TVersionInfoStatus ForEachChild(ByteView block, uint64_t first, uint64_t end, Visit visit) {
  // Padding up to the parent's end is allowed; a header that does not fit is not a node.
  for (uint64_t off = Align4(first); off < end && end - off >= kNodeHeaderBytes;) {
    Node child;
    TVersionInfoStatus st = ReadNode(block, off, end, child);
    if (st != TVersionInfoStatus::kOk) return st;
    TVersionInfoStatus inner = visit(child);
    if (inner != TVersionInfoStatus::kOk) return inner;
    off = Align4(child.end);  // a node is at least its header long, so this moves on
  }
  return TVersionInfoStatus::kOk;
}

TVersionInfoStatus ReadStringTable(ByteView block, const Node& tableNode, TFileVersionInfo& info) {
  info.StringTables.push_back(TVersionStringTable{NarrowKey(tableNode.key), {}});
  return ForEachChild(block, tableNode.children, tableNode.end, [&](const Node& s) {
    info.StringTables.back().Values.emplace_back(s.key, TextValue(s.value));
    return TVersionInfoStatus::kOk;
  });
}

}  // namespace

std::u16string TFileVersionInfo::StringValue(std::string_view name) const {
  if (Translations.empty()) return {};
  char key[9];
  std::snprintf(key, sizeof key, "%04X%04X", Translations[0] >> 16, Translations[0] & 0xFFFF);
  for (const TVersionStringTable& table : StringTables) {
    if (!SameKey(std::u16string(table.Key.begin(), table.Key.end()), key)) continue;
    for (const auto& [valueName, text] : table.Values) {
      if (SameKey(valueName, name)) return text;
    }
  }
  return {};
}

TVersionInfoStatus ParseVersionInfo(ByteView block, TFileVersionInfo& info) {
  info = TFileVersionInfo{};
  block = block.Sub(0, block.size() < kMaxVersionBlockBytes ? block.size() : kMaxVersionBlockBytes);
  Node root;
  TVersionInfoStatus st = ReadNode(block, 0, block.size(), root);
  if (st != TVersionInfoStatus::kOk) return st;
  if (!SameKey(root.key, "VS_VERSION_INFO")) return TVersionInfoStatus::kNotVersionInfo;

  uint32_t signature = 0;
  if (root.value.size() >= kFixedInfoBytes && root.value.U32(kFixedSignature, &signature) &&
      signature == kFixedInfoSignature) {
    info.HasFixedInfo = true;
    root.value.U32(kFixedFileVersionMS, &info.FileVersionMS);
    root.value.U32(kFixedFileVersionLS, &info.FileVersionLS);
    root.value.U32(kFixedProductVersionMS, &info.ProductVersionMS);
    root.value.U32(kFixedProductVersionLS, &info.ProductVersionLS);
  }

  return ForEachChild(block, root.children, root.end, [&](const Node& child) {
    if (SameKey(child.key, "StringFileInfo")) {
      return ForEachChild(block, child.children, child.end,
                          [&](const Node& table) { return ReadStringTable(block, table, info); });
    }
    if (SameKey(child.key, "VarFileInfo")) {
      return ForEachChild(block, child.children, child.end, [&](const Node& var) {
        if (!SameKey(var.key, "Translation")) return TVersionInfoStatus::kOk;
        for (uint64_t pos = 0; pos + 4 <= var.value.size(); pos += 4) {
          uint16_t lang = 0, codePage = 0;
          var.value.U16(pos, &lang);
          var.value.U16(pos + 2, &codePage);
          info.Translations.push_back(static_cast<uint32_t>(lang) << 16 | codePage);
        }
        return TVersionInfoStatus::kOk;
      });
    }
    return TVersionInfoStatus::kOk;
  });
}

std::string FileVersionText(const TFileVersionInfo& info) {
  return std::to_string(info.FileVersionMS >> 16) + "." + std::to_string(info.FileVersionMS & 0xFFFF) + "." +
         std::to_string(info.FileVersionLS >> 16) + "." + std::to_string(info.FileVersionLS & 0xFFFF);
}

}  // namespace ytk
