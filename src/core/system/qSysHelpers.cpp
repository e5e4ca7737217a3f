// The .reg export, the hosts file path, digests as text, UTF-8 lists and the report date.
#include "core/system/qSysHelpers.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/files/qFileNames.h"
#include "core/security/SHA1.h"
#include "core/security/md5.h"
#include "core/text/qHex.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qFileIO.h"
#include "core/files/qNameStream.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// The registry nests keys at most 512 deep.
constexpr int kMaxExportDepth = 512;

// REGEDIT4 knows two escapes in quoted text: \\ and \". An apostrophe needs none.
std::string EscapeRegText(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Bytes as "hex" lines: 19 bytes on the first line, 20 on each further one, continued with
// ",\" CR LF and one blank.
std::string HexBytes(const std::string& bytes) {
  std::string out;
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (k > 0) out += ((k + 1) % 20 == 0) ? ",\\\r\n " : ",";
    AppendHexByte(out, static_cast<uint8_t>(bytes[k]));
  }
  return out;
}

std::string HexMarker(uint32_t regType) {
  if (regType == kRegBinary) return "hex:";
  char buf[24];
  std::snprintf(buf, sizeof buf, "hex(%x):", regType);
  return buf;
}

// The value's raw bytes; false when it cannot be read.
bool RawData(TRegistry& r, const std::string& name, std::string& bytes) {
  int32_t size = r.GetDataSize(name);
  if (size < 0) return false;
  // Room for a value that grows between the size query and the read.
  bytes.assign(static_cast<size_t>(size) + 16, '\0');
  TRegDataType t = rdUnknown;
  int32_t n = r.GetData(name, bytes.data(), static_cast<uint32_t>(bytes.size()), t);
  bytes.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return true;
}

// One value line; false when the value cannot be read or named (it is then left out).
bool ValueLine(TRegistry& r, const std::string& name, std::string& line, const std::string& keyText) {
  if (!RegExportableName(name)) {
    AddToLog("$YTK5201 " + VisibleControlChars(keyText) + " \"" + VisibleControlChars(name) + "\"", kLogWarning);
    return false;
  }
  uint32_t regType = 0;
  if (!r.GetRegType(name, regType)) return false;
  const std::string display = name.empty() ? "@" : "\"" + EscapeRegText(name) + "\"";
  try {
    switch (regType) {
      case kRegSz: {
        std::string raw;
        if (!RawData(r, name, raw)) return false;
        std::string text = r.ReadString(name);
        // A line break or an inner NUL cannot stand in quoted text: such data goes as bytes.
        std::string body = raw;
        while (!body.empty() && body.back() == '\0') body.pop_back();
        if (body.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
          line = display + "=" + HexMarker(kRegSz) + HexBytes(raw);
        } else {
          line = display + "=\"" + EscapeRegText(text) + "\"";
        }
        return true;
      }
      case kRegExpandSz:
        line = display + "=" + HexMarker(kRegExpandSz) + HexBytes(r.ReadString(name) + std::string(1, '\0'));
        return true;
      case kRegDword: {
        if (r.GetDataSize(name) != 4) break;  // a malformed one keeps its bytes below
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(r.ReadInteger(name)));
        line = display + "=dword:" + buf;
        return true;
      }
      case kRegMultiSz:
        line = display + "=" + HexMarker(kRegMultiSz) + HexBytes(r.ReadMultiString(name));
        return true;
      default:
        break;
    }
    std::string raw;
    if (!RawData(r, name, raw)) return false;
    line = display + "=" + HexMarker(regType) + HexBytes(raw);
    return true;
  } catch (const ERegistryException& e) {
    AddToLog(std::string("$YTK3800 ") + e.what(), kLogError);
    return false;
  }
}

// The autologon passwords stand in Winlogon in clear. A backup lies in the program folder, often
// on the technician's stick that goes on to other machines; no repair changes them, so an undo
// never needs them.
bool IsSecretValue(const std::string& keyPath, const std::string& name) {
  if (!EndsText("Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", keyPath)) return false;
  return SameText(name, "DefaultPassword") || SameText(name, "AltDefaultPassword");
}

bool HoldsNameForm(const std::string& line) {
  for (size_t pos = line.find('<'); pos != std::string::npos; pos = line.find('<', pos + 1))
    if (NameCharFormAt(line, pos, nullptr) != 0) return true;
  return false;
}

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The string data of a value line written in hex (hex(1), hex(2), hex(7): the program's text
// bytes in REGEDIT4), with the length of the line's part before the bytes; false for any other
// line.
bool StringHexData(const std::string& line, size_t* head, std::string* text) {
  size_t pos = 0;
  if (line.empty()) return false;
  if (line[0] == '@') {
    pos = 1;
  } else if (line[0] == '"') {
    size_t k = 1;
    while (k < line.size() && line[k] != '"') k += line[k] == '\\' ? 2 : 1;
    if (k >= line.size()) return false;
    pos = k + 1;
  } else {
    return false;
  }
  static const char* const kStringKinds[] = {"=hex(1):", "=hex(2):", "=hex(7):"};
  bool stringKind = false;
  for (const char* kind : kStringKinds) stringKind = stringKind || line.compare(pos, 8, kind) == 0;
  if (!stringKind) return false;
  text->clear();
  int high = -1;
  for (size_t k = pos + 8; k < line.size(); ++k) {
    const char c = line[k];
    const int v = HexDigitValue(c, THexLetters::UpperOnly);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      text->push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  *head = pos + 8;
  return true;
}

// A line that needs the Unicode file: a form in its text, or in the string data its hex hides.
bool NeedsUnicode(const std::string& line) {
  if (HoldsNameForm(line)) return true;
  size_t head = 0;
  std::string text;
  return StringHexData(line, &head, &text) && HoldsNameForm(text);
}

// A value line's string data in hex as the Unicode file stores it: each NUL-separated piece in
// UTF-16LE, the NULs kept.
std::string UnicodeHexData(const std::string& line) {
  size_t head = 0;
  std::string text;
  if (!StringHexData(line, &head, &text)) return line;
  return line.substr(0, head) + HexBytes(Utf16LeBytes(TextListToUtf16(text)));
}

bool ExportKey(RootKey root, const std::string& keyPathIn, std::vector<std::string>& list, int depth) {
  if (depth > kMaxExportDepth) return false;
  // Untrimmed: the backup of a key "a " is of that key, not of "a".
  std::string keyPath = keyPathIn;
  if (keyPath.empty() || (keyPath.back() != '\\' && keyPath.back() != '/')) keyPath += '\\';
  const std::string keyText = RootKeyToStr(root) + "\\" + keyPath;
  if (!RegExportableName(keyPath)) {
    AddToLog("$YTK5200 " + VisibleControlChars(keyText), kLogWarning);
    return false;
  }
  TRegistry r;
  r.RootKey = root;
  if (!r.OpenKeyReadOnly(keyPath)) return false;
  if (!list.empty()) list.emplace_back();
  list.push_back("[" + keyText + "]");
  std::vector<std::string> names;
  r.GetValueNames(names);
  for (const std::string& name : names) {
    if (IsSecretValue(keyPath, name)) {
      AddToLog("$YTK5300 " + RootKeyToStr(root) + "\\" + keyPath + ", " + name, kLogInfo);
      continue;
    }
    std::string line;
    if (ValueLine(r, name, line, keyText)) list.push_back(line);
  }
  std::vector<std::string> keys;
  r.GetKeyNames(keys);
  r.CloseKey();
  // A sub-key whose name cannot be written is left out with all below it (logged above).
  for (const std::string& k : keys) ExportKey(root, keyPath + k, list, depth + 1);
  return true;
}

}  // namespace

bool RegValueExportLine(TRegistry& r, const std::string& name, std::string& line, const std::string& keyText) {
  return ValueLine(r, name, line, keyText);
}

bool RegExportableName(std::string_view name) {
  for (char c : name) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x20 && c != '\t') return false;
  }
  return true;
}

std::string RegFileText(const std::vector<std::string>& lines, const std::string& ansiText) {
  if (lines.empty() || lines[0] != "REGEDIT4" || std::none_of(lines.begin(), lines.end(), NeedsUnicode)) return ansiText;
  std::u16string text = u"Windows Registry Editor Version 5.00\r\n";
  for (size_t i = 1; i < lines.size(); ++i) {
    // Names are name texts and plain data never holds a "<U+" form, so one reading serves both.
    text += NameToUtf16(UnicodeHexData(lines[i]));
    text += u"\r\n";
  }
  return "\xFF\xFE" + Utf16LeBytes(text);
}

bool ExportRegKey(RootKey root, const std::string& keyPath, std::vector<std::string>& list) {
  return ExportKey(root, keyPath, list, 0);
}

std::string GetHostsFilePath() {
  IPathEnv& env = DefaultPathEnv();
  TRegistry r;
  r.RootKey = kHkeyLocalMachine;
  if (r.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters") && r.ValueExists("DataBasePath")) {
    std::string dir = NormalizePath(r.ReadStringDef("DataBasePath", ""));
    if (!dir.empty() && env.DirectoryExists(dir)) return NormalizeFolderPath(dir) + "hosts";
  }
  return env.SystemFolder() + "Drivers\\Etc\\hosts";
}

THostsFileHead ReadHostsFileHead(const std::string& path) {
  THostsFileHead h;
  std::ifstream in(NameStreamPath(path), std::ios::binary);
  if (!in) return h;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  if (size < 0 || !in) return h;
  h.Size = static_cast<uint64_t>(size);
  h.Text.resize(static_cast<size_t>(std::min<uint64_t>(h.Size, kMaxHostsFileBytes)));
  if (!h.Text.empty() && !in.read(h.Text.data(), static_cast<std::streamsize>(h.Text.size()))) {
    h.Text.clear();
    return h;
  }
  h.Read = true;
  h.Complete = h.Size <= kMaxHostsFileBytes;
  if (!h.Complete) {
    // A CR ends a line as an LF does (SplitTextLines).
    const size_t end = h.Text.find_last_of("\r\n");
    h.Text.resize(end == std::string::npos ? 0 : end + 1);
  }
  return h;
}

bool IsHostsCommentLine(std::string_view line) {
  const std::string t = Trim(line);
  return t.empty() || t[0] == '#';
}

std::string GetFileMD5(const std::string& fileName) {
  TMD5Digest d;
  if (!MD5OfFile(fileName, d)) return {};
  return MD5DigestToHex(d);
}

std::string GetFileSHA1(const std::string& fileName) {
  TSHA1Digest d;
  if (!SHA1OfFile(fileName, d)) return "x";
  return SHA1DigestToHex(d);
}

void WriteListUtf8(std::string& stream, const std::vector<std::string>& list) {
  stream += "\xEF\xBB\xBF";
  for (const std::string& line : list) stream += AnsiToUtf8(line);
}

bool SaveListUtf8(const std::string& fileName, const std::vector<std::string>& list) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const std::string& line : list) bytes += AnsiToUtf8(line) + "\r\n";
  if (!WriteFileReplacing(fileName, bytes)) {
    AddToLog("$YTK3801 " + fileName, kLogError);
    return false;
  }
  return true;
}

std::string FormatReportDateTime(int year, int month, int day, int hour, int minute, int second) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", day, month, year, hour, minute, second);
  return buf;
}

std::string Wow64EditorKeyPath(const std::string& keyPath) {
  std::vector<std::string> parts;
  for (const std::string& p : SplitText(keyPath, "\\"))
    if (!p.empty()) parts.push_back(p);
  if (parts.empty()) return {};
  for (const std::string& p : parts)
    if (SameText(p, "WOW6432Node")) return {};
  const RootKey root = StrToRootKey(parts[0]);
  // How many parts stand before the inserted node.
  size_t top = 0;
  if (root == kHkeyLocalMachine && parts.size() >= 2 && SameText(parts[1], "SOFTWARE"))
    top = 2;
  else if (root == kHkeyCurrentUser && parts.size() >= 3 && SameText(parts[1], "Software") && SameText(parts[2], "Classes"))
    top = 3;
  else if (root == kHkeyClassesRoot)
    top = 1;
  if (top == 0) return {};
  parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(top), "WOW6432Node");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "\\") + p;
  return out;
}

}  // namespace ytk
