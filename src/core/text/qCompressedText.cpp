// Dictionary-compressed texts: word table, expander and the builder's compressor.
#include "core/text/qCompressedText.h"

#include <array>
#include <limits>
#include <vector>

#include "core/text/qHex.h"
#include "core/runtime/qLogSystem.h"

namespace ytk {

namespace {

// The order is the stored format: a text refers to a word by its index.
constexpr std::array<std::string_view, kDictWordCount> kWords = {
    "$YTK", "AdWare", "AdvWare", "BAT", "Backdoor", "backdoor", "CSC", "Constructor", "DDoS",
    "Dialer", "dialer", "Downloader", "Email-Worm", "StartPage", "Exploit", "Flooder",
    "Hijacker", "I-Worm", "IIS-Worm", "IRC-Worm", "Java", "Keylogger", "Linux", "MKWorm",
    "Macro", "Net-Worm", "P2P-Worm", "PornWare", "RiskWare", "Spy", "SpyWare", "Stoned", "Surf",
    "Tapeworm", "TestWorm", "Trojan-Downloader", "Trojan-PSW", "Trojan", "TrojanClicker",
    "TrojanDownloader", "TrojanDropper", "TrojanNotifier", "TrojanProxy", "TrojanSpy",
    "Trojaner", "Loader", "loader", "UU_Worm", "VBS", "VCL-based", "VirTool", "Virogen",
    "Win2K", "Win32", "Win95", "Wintermute", "Worm", "mIRC-Worm", "not-a-virus", "pIRC_Worm",
    // 60
    "HKLM", "HKCU", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "Software",
    "software", "begin", "Begin", "end", "end;", "for", "while", "if", " := ", ":=", "then",
    "else", "var", "exit;", "case", "try", "pos", "Pos", "copy", "procedure", "finally",
    "except", "Result", "string", "String", "integer", "Integer", "boolean", "word", "DWord",
    "DWORD", "AddToLog", "AddToInfected", "AddToQurantine", "DelSPIByFileName", "DelCLSID",
    "DelBHO", "CLSID", "CLSIDExists", "DelUninstall", "RegKeyDel", "RegKeyStrParamRead",
    "RegKeyStrParamWrite", "RegKeyExists", "RegKeyParamExists", "RegKeyParamDel",
    "CLSIDFileName", "CLSIDAndFileExists", "FileExists", "FileDel", "ExtractFilePath",
    "ExtractFileName", "ExtractFileExt",
    // 119
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SOFTWARE\\Microsoft\\Internet Explorer",
    "SOFTWARE\\Microsoft", "AFileName", "Server", "server", "Microsoft", "http", "HTTP", "BHO",
    "ToolBar", "Plugin", "plugin", "unit", "uses", "function", "Function", "Create", "Free",
    "Trim", "Object", "MAX_", "MIN_", "W_0_", "Layer", "FieldName", "FieldType", "NormType",
    "ALPHA_", "DISP_", "MID_", "Extensions\\Approved", "Explorer", "false", "true", ".dll",
    ".ocx", ".exe", ".inf", "Run", "URL", "search", "Search", "WEB", "web", "Web",
    // 165: the product's own abbreviation.
    "YTK", "Bar", "bar", "Access", "Install", "nstall", "activex", "FindNext", "FindFirst",
    "FindClose", "Count", "Read", "Write", "AddEvAlarmByCLSID", "AddEvAlarmByName", "','", "',",
    "Library", "%SystemRoot%", "Proxy", "AScriptName", "Dropper",
};

// Spot checks that the list above kept its numbering (a missing entry would shift every word).
static_assert(kWords[60] == "HKLM" && kWords[119] == "SOFTWARE\\Microsoft\\Windows\\CurrentVersion" &&
              kWords[165] == "YTK" && kWords[186] == "Dropper");

constexpr size_t kGuidBytes = 16;
// 32 hex digits and 4 dashes, without braces.
constexpr size_t kGuidTextChars = 36;

// The 16 packed bytes of a GUID text exactly as PackedGuidToStr writes it; false otherwise.
bool ParseGuidText(std::string_view s, uint8_t packed[kGuidBytes]) {
  // Only the first 36 characters are looked at; whatever follows them is the caller's to encode.
  if (s.size() < kGuidTextChars) return false;
  uint8_t nibbles[32];
  size_t k = 0;
  for (size_t i = 0; i < kGuidTextChars; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
      continue;
    }
    // Lower case never comes out of PackedGuidToStr, so it cannot be a GUID code.
    int v = HexDigitValue(s[i], THexLetters::UpperOnly);
    if (v < 0) return false;
    nibbles[k++] = static_cast<uint8_t>(v);
  }
  auto byteAt = [&](size_t n) { return static_cast<uint8_t>((nibbles[2 * n] << 4) | nibbles[2 * n + 1]); };
  // Text order is big-endian per field; memory order of the three numbers is little-endian.
  static constexpr uint8_t kMemoryOrder[kGuidBytes] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // A text starting "01234567-89AB" is packed as 67 45 23 01 AB 89; the last eight bytes keep
  // their text order. PackedGuidToStr undoes exactly this, and the two must change together.
  for (size_t i = 0; i < kGuidBytes; ++i) packed[i] = byteAt(kMemoryOrder[i]);
  return true;
}

}  // namespace

// An index past the table gives an empty view instead of failing, so ExpandCompressedText can go
// on with the rest of a damaged text.
std::string_view DictWord(size_t index) { return index < kWords.size() ? kWords[index] : std::string_view(); }

// The first three fields are read as numbers and the last eight bytes one by one, in upper case
// and without braces. The result is empty when one of the reads fails. ParseGuidText accepts just
// this form.
std::string PackedGuidToStr(ByteView bytes) {
  uint32_t data1;
  uint16_t data2, data3;
  const uint8_t* tail = bytes.Need(8, 8);
  if (!tail || !bytes.U32(0, &data1) || !bytes.U16(4, &data2) || !bytes.U16(6, &data3)) return std::string();
  std::string s;
  s.reserve(kGuidTextChars);
  AppendHexDigits(s, data1, 8);
  s.push_back('-');
  AppendHexDigits(s, data2, 4);
  s.push_back('-');
  AppendHexDigits(s, data3, 4);
  s.push_back('-');
  for (int i = 0; i < 8; ++i) {
    // The tail's first two bytes make the fourth group and the other six the last one.
    if (i == 2) s.push_back('-');
    AppendHexByte(s, tail[i]);
  }
  return s;
}

// Never fails outright: a damaged text gives whatever could be read, and the damage is only
// logged. Each code byte fixes how many bytes follow it, so the loop always knows where the next
// code starts.
std::string ExpandCompressedText(ByteView text) {
  // Output grows at most 41 bytes per 2 input bytes (the longest word), so it is bounded by the
  // stored text's own size; no separate cap is needed.
  std::string r;
  // Only a first guess; the string grows as words are expanded.
  r.reserve(static_cast<size_t>(text.size()));
  const uint8_t* p = text.data();
  const uint64_t n = text.size();
  bool damaged = false;
  uint64_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    switch (b) {
      case kCodeWord:
        // A code cut off by the end of the text is dropped. Setting i to n ends the loop, as the
        // break leaves only the switch.
        if (n - i < 2) {
          damaged = true;
          i = n;
          break;
        }
        // A bad index adds nothing, but both bytes are still consumed, which keeps the reader in
        // step with the codes after it.
        if (p[i + 1] >= kDictWordCount) damaged = true;
        r.append(DictWord(p[i + 1]));
        i += 2;
        break;
      case kCodeCrLf:
        r.append("\r\n");
        ++i;
        break;
      case kCodeOpenCall:
        r.append("('");
        ++i;
        break;
      case kCodeCloseCall:
        r.append("')");
        ++i;
        break;
      case kCodeWordPrefix: {
        if (n - i < 3) {
          damaged = true;
          i = n;
          break;
        }
        if (p[i + 1] >= kDictWordCount) damaged = true;
        std::string_view w = DictWord(p[i + 1]);
        // substr cuts the length to the word's own, so a stored length that is too large yields
        // the whole word and is not counted as damage.
        r.append(w.substr(0, p[i + 2]));
        i += 3;
        break;
      }
      case kCodeGuid:
        if (n - i < 1 + kGuidBytes) {
          damaged = true;
          i = n;
          break;
        }
        r.append(PackedGuidToStr(text.Sub(i + 1, kGuidBytes)));
        i += 1 + kGuidBytes;
        break;
      // Any byte that is not a code stands for itself, which is why CompressText must refuse texts
      // containing code bytes.
      default:
        r.push_back(static_cast<char>(b));
        ++i;
        break;
    }
  }
  // Logged once after the loop, however many places were damaged.
  if (damaged) AddToLog("$YTK3808", kLogError);
  return r;
}

// Out is cleared on entry and filled only on success. badOffset is set only when a code byte is
// found in the text, not when the final comparison fails, so a caller should give it a starting
// value.
bool CompressText(std::string_view text, std::string* out, size_t* badOffset) {
  out->clear();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    // The codes are tested as one unbroken range. A new code outside it would slip through here as
    // a literal and be caught only by the comparison at the end.
    if (b >= kCodeWord && b <= kCodeGuid) {
      if (badOffset) *badOffset = i;
      AddToLog("$YTK3809 " + std::to_string(b) + " $YTK3810 " + std::to_string(i), kLogError);
      return false;
    }
  }

  // Words by first byte, so each position only tries the words that can start there.
  std::array<std::vector<uint8_t>, 256> byFirst;
  // Needs every word to be non-empty, since its first character is read, and every index to fit
  // the single byte the format gives it.
  for (size_t w = 0; w < kWords.size(); ++w) byFirst[static_cast<uint8_t>(kWords[w][0])].push_back(static_cast<uint8_t>(w));

  // Shortest encoding of every suffix, computed from the end (ties keep the literal byte).
  struct Step {
    uint8_t code = 0;  // 0: literal byte
    uint8_t word = 0;
    uint8_t len = 0;   // prefix length for kCodeWordPrefix
    // Characters of the text this step covers. A byte is enough: the longest word has 41 and a
    // GUID 36.
    uint8_t advance = 1;
  };
  // cost[i] is the number of bytes needed for the text from i on. The extra last element, 0, is
  // the empty rest, so codes reaching the very end need no special case and an empty text costs
  // nothing.
  std::vector<size_t> cost(n + 1, 0);
  std::vector<Step> step(n);
  // Goes backwards because each choice at i needs the finished costs of later positions.
  for (size_t i = n; i-- > 0;) {
    const std::string_view rest = text.substr(i);
    Step best;
    // The literal byte is always possible, so every position has a valid step.
    size_t bestCost = 1 + cost[i + 1];
    auto consider = [&](size_t c, const Step& s) {
      // Strictly less, so the earlier candidate wins a tie. A lone "if" costs 2 as literals and 2
      // as a word code, and stays literal; "HKLM" costs 2 instead of 4 and becomes a code.
      if (c < bestCost) {
        bestCost = c;
        best = s;
      }
    };
    if (rest.size() >= 2) {
      const std::string_view two = rest.substr(0, 2);
      if (two == "\r\n") consider(1 + cost[i + 2], {kCodeCrLf, 0, 0, 2});
      if (two == "('") consider(1 + cost[i + 2], {kCodeOpenCall, 0, 0, 2});
      if (two == "')") consider(1 + cost[i + 2], {kCodeCloseCall, 0, 0, 2});
    }
    uint8_t guid[kGuidBytes];
    // 17 bytes replace 36 characters. The parser checks the length itself, so cost is not read
    // past its end.
    if (ParseGuidText(rest, guid)) consider(1 + kGuidBytes + cost[i + kGuidTextChars], {kCodeGuid, 0, 0, kGuidTextChars});
    for (uint8_t w : byFirst[static_cast<uint8_t>(rest[0])]) {
      const std::string_view word = kWords[w];
      size_t common = 0;
      while (common < word.size() && common < rest.size() && rest[common] == word[common]) ++common;
      if (common == word.size()) consider(2 + cost[i + common], {kCodeWord, w, 0, static_cast<uint8_t>(common)});
      // A prefix code takes 3 bytes, so it cannot beat literals below 4 characters, and the whole
      // word is cheaper with 2. "Softwa" is stored as 6 characters of "Software". Shorter prefixes
      // are tried too, because a better code may begin before the longest match ends.
      for (size_t len = 4; len <= common && len < word.size(); ++len)
        consider(3 + cost[i + len], {kCodeWordPrefix, w, static_cast<uint8_t>(len), static_cast<uint8_t>(len)});
    }
    cost[i] = bestCost;
    step[i] = best;
  }

  std::string r;
  // cost[0] is the exact size of the result.
  r.reserve(cost[0]);
  // Follows only the chosen steps from the start; positions inside a word or GUID are skipped.
  // advance is at least 1, so the loop ends.
  for (size_t i = 0; i < n; i += step[i].advance) {
    const Step& s = step[i];
    switch (s.code) {
      case 0:
        r.push_back(text[i]);
        break;
      case kCodeWord:
        r.push_back(static_cast<char>(kCodeWord));
        r.push_back(static_cast<char>(s.word));
        break;
      case kCodeWordPrefix:
        r.push_back(static_cast<char>(kCodeWordPrefix));
        r.push_back(static_cast<char>(s.word));
        r.push_back(static_cast<char>(s.len));
        break;
      case kCodeGuid: {
        uint8_t guid[kGuidBytes];
        // The return value is not needed: this step is chosen only where the same text has already
        // parsed.
        ParseGuidText(text.substr(i), guid);
        r.push_back(static_cast<char>(kCodeGuid));
        r.append(reinterpret_cast<const char*>(guid), kGuidBytes);
        break;
      }
      // The three two-character codes have no operand, so the code byte is all there is.
      default:
        r.push_back(static_cast<char>(s.code));
        break;
    }
  }
  // The databases ship what this writes; a text that would not come back must never be stored.
  if (ExpandCompressedText(r) != text) {
    AddToLog("$YTK3811", kLogError);
    return false;
  }
  *out = std::move(r);
  return true;
}

}  // namespace ytk
