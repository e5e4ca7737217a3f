// The quarantine store's portable parts: the side file's text, its reader and the masked copy.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/text/qText.h"
#include "engine/removal/qYTKKernelQuarantine.h"

namespace ytk {

namespace {

std::string IniValue(const std::string& v) {
  std::string s = v;
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

std::string QuarantineSideFileText(const TQuarantineSideFile& side) {
  std::string t = "[InfectedFile]\r\n";
  auto key = [&t](const char* name, const std::string& value) { t += std::string(name) + "=" + IniValue(value) + "\r\n"; };
  key("Src", side.Src);
  key("Infected", side.Infected);
  key("Virus", side.Virus);
  key("QDate", side.QDate);
  key("Size", std::to_string(side.Size));
  key("MD5", side.MD5);
  if (side.Encrypted) key("EncryptedMD5", side.EncryptedMD5);
  key("FileDate", side.FileDate);
  key("YTKVer", kQuarantineYTKVer);
  key("Attr", side.Attr);
  key("MainAVBase", side.MainAVBase);
  key("Encrypted", side.Encrypted ? "1" : "0");
  key("Is64", side.Is64 ? "1" : "0");
  return t;
}

std::string IniTextValue(const std::string& text, const std::string& section, const std::string& key) {
  bool inSection = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      inSection = line.back() == ']' && SameText(Trim(line.substr(1, line.size() - 2)), section);
      continue;
    }
    const size_t eq = line.find('=');
    if (inSection && eq != std::string::npos && SameText(Trim(line.substr(0, eq)), key))
      return Trim(line.substr(eq + 1));
  }
  return {};
}

std::string QuarantineDataName(uint32_t number, bool masked) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "ytk%05u%s", number, masked ? ".dte" : ".dta");
  return buf;
}

int64_t CopyStreamMasked(TStream& source, TOutStream& dest, bool mask, uint64_t count) {
  if (count == 0) {
    if (!source.Seek(0) || source.Size() < 0) return -1;
    count = static_cast<uint64_t>(source.Size());
  }
  const uint64_t total = count;
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(count, kQuarantineBlockBytes)));
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, buf.size()));
    // Exactly n bytes: a stream may hand them over in parts, but an end or error before is a
    // short copy.
    size_t got = 0;
    while (got < n) {
      const int64_t r = source.Read(buf.data() + got, n - got);
      if (r <= 0) return -1;
      got += static_cast<size_t>(r);
    }
    if (mask)
      for (size_t i = 0; i < n; ++i) buf[i] ^= kQuarantineMask;
    if (!dest.Write(buf.data(), n)) return -1;
    count -= n;
  }
  return static_cast<int64_t>(total);
}

}  // namespace ytk
