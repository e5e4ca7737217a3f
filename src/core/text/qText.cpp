// Text helpers: code page conversion, case folding, the "contains" rule, trimming and parsing.
#include "core/text/qText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>

#include "core/runtime/qThreadContext.h"
#include "core/text/qHex.h"
#include "core/text/qTextCodePage.h"

#ifndef _WIN32
#include <iconv.h>

#include <cerrno>
#endif

namespace ytk {

namespace {

#ifndef _WIN32
// The native build's stand-in for the system's ANSI code page: Windows-1251.
// Unicode code points of Windows-1251 bytes 0x80..0xFF (0: unassigned).
constexpr uint16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// Upper-case bytes of Windows-1251 and their lower-case partners.
constexpr uint8_t kCp1251CasePairs[][2] = {
    {0x41, 0x61}, {0x42, 0x62}, {0x43, 0x63}, {0x44, 0x64}, {0x45, 0x65}, {0x46, 0x66}, {0x47, 0x67}, {0x48, 0x68},
    {0x49, 0x69}, {0x4A, 0x6A}, {0x4B, 0x6B}, {0x4C, 0x6C}, {0x4D, 0x6D}, {0x4E, 0x6E}, {0x4F, 0x6F}, {0x50, 0x70},
    {0x51, 0x71}, {0x52, 0x72}, {0x53, 0x73}, {0x54, 0x74}, {0x55, 0x75}, {0x56, 0x76}, {0x57, 0x77}, {0x58, 0x78},
    {0x59, 0x79}, {0x5A, 0x7A}, {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
    {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3},
    {0xBD, 0xBE}, {0xC0, 0xE0}, {0xC1, 0xE1}, {0xC2, 0xE2}, {0xC3, 0xE3}, {0xC4, 0xE4}, {0xC5, 0xE5}, {0xC6, 0xE6},
    {0xC7, 0xE7}, {0xC8, 0xE8}, {0xC9, 0xE9}, {0xCA, 0xEA}, {0xCB, 0xEB}, {0xCC, 0xEC}, {0xCD, 0xED}, {0xCE, 0xEE},
    {0xCF, 0xEF}, {0xD0, 0xF0}, {0xD1, 0xF1}, {0xD2, 0xF2}, {0xD3, 0xF3}, {0xD4, 0xF4}, {0xD5, 0xF5}, {0xD6, 0xF6},
    {0xD7, 0xF7}, {0xD8, 0xF8}, {0xD9, 0xF9}, {0xDA, 0xFA}, {0xDB, 0xFB}, {0xDC, 0xFC}, {0xDD, 0xFD}, {0xDE, 0xFE},
    {0xDF, 0xFF},
};

#endif

struct CaseTables {
  TAnsiCaseTable upper{};
  TAnsiCaseTable lower{};
  CaseTables() { FillAnsiCaseTables(upper, lower); }
};

const CaseTables& Cases() {
  static const CaseTables t;
  return t;
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  static constexpr uint32_t kMinOf[] = {0, 0x80, 0x800, 0x10000};
  std::u16string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    uint32_t c = p[i];
    size_t need;
    if (c < 0x80) need = 0;
    else if ((c & 0xE0) == 0xC0) need = 1, c &= 0x1F;
    else if ((c & 0xF0) == 0xE0) need = 2, c &= 0x0F;
    else if ((c & 0xF8) == 0xF0) need = 3, c &= 0x07;
    else need = 4;  // a continuation byte or F8..FF cannot start a character
    if (need == 4) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    size_t k = 1;
    while (k <= need && i + k < n && (p[i + k] & 0xC0) == 0x80) c = (c << 6) | (p[i + k++] & 0x3F);
    if (k <= need) {
      // Cut short: the lead and the continuations that came are one U+FFFD.
      out.push_back(u'\uFFFD');
      i += k;
      continue;
    }
    if (c < kMinOf[need] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      // Overlong, surrogate or too large: the lead is refused and each continuation after it.
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += need + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view w) {
  std::string out;
  out.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string ToAnsi(std::string_view utf8) { return LossyUtf16ToPage(Utf8ToUtf16(utf8)); }

namespace {

void AppendNameEscape(std::string& out, uint32_t cp) {
  out += "<U+";
  const int digits = cp > 0xFFFFF ? 6 : cp > 0xFFFF ? 5 : 4;
  AppendHexDigits(out, cp, digits);
  out.push_back('>');
}

// The length of the "<U+XXXX>" form at Pos and its code point; 0 when none starts there.
size_t NameEscapeAt(std::string_view s, size_t pos, uint32_t& cp) {
  if (pos > s.size() || s.size() - pos < 8 || s[pos] != '<' || s[pos + 1] != 'U' || s[pos + 2] != '+') return 0;
  cp = 0;
  size_t k = pos + 3;
  for (; k < s.size() && k - (pos + 3) < 6; ++k) {
    const int v = HexDigitValue(s[k]);
    if (v < 0) break;
    cp = cp * 16 + static_cast<uint32_t>(v);
  }
  const size_t digits = k - (pos + 3);
  if (digits < 4 || k >= s.size() || s[k] != '>' || cp > 0x10FFFF) return 0;
  return k + 1 - pos;
}

bool PlainAscii(std::u16string_view w) {
  for (char16_t c : w)
    if (c >= 0x80 || c == u'<') return false;
  return true;
}

}  // namespace

std::string NameFromUtf16(std::u16string_view w) {
  if (PlainAscii(w)) return std::string(w.begin(), w.end());
  // Most names the page carries whole: one conversion each way shows it.
  if (w.find(u'<') == std::u16string_view::npos) {
    std::string whole = LossyUtf16ToPage(w);
    if (LossyPageToUtf16(whole) == w) return whole;
  }
  std::string out;
  out.reserve(w.size() * 2);
  for (size_t i = 0; i < w.size();) {
    size_t len = 1;
    uint32_t cp = w[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00u);
      len = 2;
    }
    const std::u16string_view one = w.substr(i, len);
    i += len;
    if (cp < 0x80 && cp != '<') {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    if (cp != '<' && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      std::string bytes = LossyUtf16ToPage(one);
      if (LossyPageToUtf16(bytes) == one) {
        out += bytes;
        continue;
      }
    }
    AppendNameEscape(out, cp);
  }
  return out;
}

std::u16string NameToUtf16(std::string_view name) {
  if (name.find('<') == std::string_view::npos) return LossyPageToUtf16(name);
  std::u16string out;
  out.reserve(name.size());
  size_t from = 0;
  for (size_t pos = name.find('<'); pos != std::string_view::npos; pos = name.find('<', pos + 1)) {
    uint32_t cp = 0;
    const size_t len = NameEscapeAt(name, pos, cp);
    if (len == 0) continue;
    out += LossyPageToUtf16(name.substr(from, pos - from));
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    from = pos + len;
    pos = from - 1;
  }
  out += LossyPageToUtf16(name.substr(from));
  return out;
}

namespace {

bool HoldsNameEscape(std::string_view s) {
  uint32_t cp = 0;
  for (size_t pos = s.find('<'); pos != std::string_view::npos; pos = s.find('<', pos + 1))
    if (NameEscapeAt(s, pos, cp) != 0) return true;
  return false;
}

}  // namespace

std::string TextFromUtf16(std::u16string_view w) {
  if (w.find(u'<') == std::u16string_view::npos) return NameFromUtf16(w);
  std::string plain = LossyUtf16ToPage(w);
  if (LossyPageToUtf16(plain) == w && !HoldsNameEscape(plain)) return plain;
  return NameFromUtf16(w);
}


std::string TextListFromUtf16(std::u16string_view w) {
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t nul = w.find(u'\0', from);
    out += TextFromUtf16(w.substr(from, nul == std::u16string_view::npos ? std::u16string_view::npos : nul - from));
    if (nul == std::u16string_view::npos) return out;
    out.push_back('\0');
    from = nul + 1;
  }
}

std::u16string TextListToUtf16(std::string_view text) {
  std::u16string out;
  size_t from = 0;
  for (;;) {
    const size_t nul = text.find('\0', from);
    out += NameToUtf16(text.substr(from, nul == std::string_view::npos ? std::string_view::npos : nul - from));
    if (nul == std::string_view::npos) return out;
    out.push_back(u'\0');
    from = nul + 1;
  }
}

size_t NameCharFormAt(std::string_view text, size_t pos, uint32_t* codePoint) {
  uint32_t cp = 0;
  const size_t len = NameEscapeAt(text, pos, cp);
  if (len != 0 && codePoint) *codePoint = cp;
  return len;
}

std::string CodePageToNameText(std::string_view bytes, uint32_t codePage) {
  const std::u16string w = CodePageToUtf16(bytes, codePage);
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t lt = w.find(u'<', from);
    const size_t len = lt == std::u16string::npos ? std::u16string::npos : lt - from;
    out += NameFromUtf16(std::u16string_view(w).substr(from, len));
    if (lt == std::u16string::npos) break;
    out.push_back('<');
    from = lt + 1;
  }
  return out;
}

std::string KeyTextForThread(const std::string& text) {
  const uint32_t page = ThreadCtx().KeyTextPage;
  return page == 0 ? text : CodePageToNameText(text, page);
}

std::string SourceTextFromUtf16(std::u16string_view w) {
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t lt = w.find(u'<', from);
    const size_t len = lt == std::u16string_view::npos ? std::u16string_view::npos : lt - from;
    out += NameFromUtf16(w.substr(from, len));
    if (lt == std::u16string_view::npos) break;
    // The characters a form could take after the '<', as the codec would read them.
    std::string ahead = "<";
    for (size_t i = lt + 1; i < w.size() && i < lt + 10 && w[i] < 0x80; ++i) ahead.push_back(static_cast<char>(w[i]));
    uint32_t cp = 0;
    out += NameCharFormAt(ahead, 0, &cp) != 0 ? "<U+003C>" : "<";
    from = lt + 1;
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) { return Utf16ToUtf8(LossyPageToUtf16(ansi)); }

namespace {

std::string EscapeEveryLt(std::string_view text) {
  if (text.find('<') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '<') out += "<U+003C>";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

std::string EscapeNameForms(std::string_view text) {
  return HoldsNameEscape(text) ? EscapeEveryLt(text) : std::string(text);
}

std::string StoredNameFromBytes(std::string_view bytes, uint32_t codePage) {
  bool ascii = true;
  for (char c : bytes)
    if (static_cast<uint8_t>(c) >= 0x80) ascii = false;
  // ASCII reads the same in every page this is called with; the scan's hot path stays cheap.
  if (ascii) return EscapeEveryLt(bytes);
  if (codePage == 65001) return NameFromUtf16(Utf8ToUtf16(bytes));
  if (codePage == 28591) {  // ISO 8859-1: each byte is the character of that number
    std::u16string latin1;
    for (char c : bytes) latin1.push_back(static_cast<uint8_t>(c));
    return NameFromUtf16(latin1);
  }
  return NameFromUtf16(CodePageToUtf16(bytes, codePage));
}

#ifndef _WIN32
uint32_t AnsiCodePage() { return 1251; }
uint32_t OemCodePage() { return 866; }

std::u16string LossyPageToUtf16(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char ch : ansi) {
    const uint8_t b = static_cast<uint8_t>(ch);
    out.push_back(b < 0x80 ? b : (kCp1251High[b - 0x80] ? kCp1251High[b - 0x80] : u'?'));
  }
  return out;
}

std::string LossyUtf16ToPage(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    // A surrogate pair is one character, and one the code page lacks.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) ++i;
    char a = '?';
    for (int k = 0; k < 128; ++k)
      if (kCp1251High[k] == u) a = static_cast<char>(0x80 + k);
    out.push_back(a);
  }
  return out;
}

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage) {
  if (codePage == AnsiCodePage()) return LossyPageToUtf16(bytes);
  if (codePage == 65001) return Utf8ToUtf16(bytes);
  std::u16string out;
  const iconv_t cd = iconv_open("UTF-16LE", ("CP" + std::to_string(codePage)).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char ch : bytes) out.push_back(static_cast<uint8_t>(ch) < 0x80 ? static_cast<uint8_t>(ch) : u'\uFFFD');
    return out;
  }
  std::string in(bytes);
  char* src = in.data();
  size_t left = in.size();
  char buf[256];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    for (const char* q = buf; q + 1 < dst; q += 2)
      out.push_back(static_cast<char16_t>(static_cast<uint8_t>(q[0]) | (static_cast<uint8_t>(q[1]) << 8)));
    // A byte that starts no character, or a pair cut off at the end, is one unknown character.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      out.push_back(u'\uFFFD');
      ++src;
      --left;
    }
  }
  iconv_close(cd);
  return out;
}

void FillAnsiCaseTables(TAnsiCaseTable& upper, TAnsiCaseTable& lower) {
  for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<uint8_t>(i);
  for (const auto& p : kCp1251CasePairs) {
    upper[p[1]] = p[0];
    lower[p[0]] = p[1];
  }
}

// Windows-1251 is a single-byte page.
void FillAnsiLeadBytes(std::array<bool, 256>& lead) { lead.fill(false); }

namespace {

// The simple upper-case partner of the scripts the product's users name files in (Latin,
// Greek, Cyrillic, Armenian, the full-width Latin letters); natively there is no system table.
char16_t NativeUpper(char16_t c) {
  auto pairOdd = [c](char16_t from, char16_t to) { return c >= from && c <= to && ((c - from) & 1) == 1; };
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (pairOdd(0x100, 0x137) || pairOdd(0x139, 0x148) || pairOdd(0x14A, 0x177) || pairOdd(0x179, 0x17E))
    return static_cast<char16_t>(c - 1);
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return static_cast<char16_t>(c - 32);
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 37);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 63);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  if (pairOdd(0x460, 0x481) || pairOdd(0x48A, 0x4BF) || pairOdd(0x4C1, 0x4CE) || pairOdd(0x4D0, 0x52F))
    return static_cast<char16_t>(c - 1);
  if (c == 0x4CF) return 0x4C0;
  if (c >= 0x561 && c <= 0x586) return static_cast<char16_t>(c - 48);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 32);
  return c;
}

}  // namespace

void FillUnicodeCaseTables(std::vector<char16_t>& upper, std::vector<char16_t>& lower) {
  upper.resize(0x10000);
  lower.resize(0x10000);
  for (size_t c = 0; c < 0x10000; ++c) upper[c] = lower[c] = static_cast<char16_t>(c);
  for (size_t c = 0; c < 0x10000; ++c) {
    const char16_t u = NativeUpper(static_cast<char16_t>(c));
    upper[c] = u;
    // The final sigma folds up but is not the lower-case partner of sigma.
    if (u != c && c != 0x3C2) lower[u] = static_cast<char16_t>(c);
  }
}
#endif

char AnsiUpperChar(char c) { return static_cast<char>(Cases().upper[static_cast<uint8_t>(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(Cases().lower[static_cast<uint8_t>(c)]); }

namespace {

// What folding by character needs of the page, gathered once.
struct PageChars {
  std::array<bool, 256> lead{};   // bytes that start a two-byte character
  bool doubleByte = false;
  std::array<char16_t, 256> byteChar{};  // each single byte's character (0: none)
  std::vector<std::pair<char16_t, uint8_t>> highBytes;  // characters of the bytes 80..FF, sorted
  PageChars() {
    FillAnsiLeadBytes(lead);
    for (bool l : lead) doubleByte = doubleByte || l;
    for (int b = 0; b < 256; ++b) {
      if (lead[b]) continue;
      const std::u16string u = LossyPageToUtf16(std::string(1, static_cast<char>(b)));
      if (u.size() != 1 || (u[0] == u'?' && b != '?') || u[0] == 0xFFFD) continue;
      byteChar[b] = u[0];
      if (b >= 0x80) highBytes.emplace_back(u[0], static_cast<uint8_t>(b));
    }
    std::sort(highBytes.begin(), highBytes.end());
  }
  // The single byte of a character, or -1 when the page has none for it.
  int ByteOf(uint32_t cp) const {
    if (cp < 0x80) return static_cast<int>(cp);
    const auto it = std::lower_bound(highBytes.begin(), highBytes.end(), std::make_pair(static_cast<char16_t>(cp), uint8_t{0}));
    return cp <= 0xFFFF && it != highBytes.end() && it->first == cp ? it->second : -1;
  }
};

const PageChars& Page() {
  static const PageChars p;
  return p;
}

struct UnicodeCases {
  std::vector<char16_t> upper, lower;
  UnicodeCases() { FillUnicodeCaseTables(upper, lower); }
};

const UnicodeCases& Unicode() {
  static const UnicodeCases u;
  return u;
}

uint32_t UpperChar(uint32_t cp) { return cp <= 0xFFFF ? Unicode().upper[cp] : cp; }
uint32_t LowerChar(uint32_t cp) { return cp <= 0xFFFF ? Unicode().lower[cp] : cp; }

// A text that folds byte by byte as before: no "<U+" that may start a form and, on a double-byte
// page, no byte above 7F. The common case, kept as fast as it was.
bool FoldsByByte(std::string_view s) {
  for (size_t p = s.find('<'); p != std::string_view::npos; p = s.find('<', p + 1))
    if (s.compare(p, 3, "<U+") == 0) return false;
  if (!Page().doubleByte) return true;
  for (char c : s)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}

// No '<' at all on a single-byte page: the one test the common case pays.
bool PlainSingleByte(std::string_view s) { return !Page().doubleByte && s.find('<') == std::string_view::npos; }

int ByteCompare(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<uint8_t>(AnsiUpperChar(a[i]));
    const auto y = static_cast<uint8_t>(AnsiUpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool ByteSameText(std::string_view a, std::string_view b) { return a.size() == b.size() && ByteCompare(a, b) == 0; }

// One character of a program text: a "<U+XXXX>" form, a two-byte character or one byte.
struct TextChar {
  size_t len = 1;
  uint32_t cp = 0;     // the character, when the form or the pair names one
  bool isByte = true;  // a single byte of the page (its value in cp)
};

TextChar CharAt(std::string_view s, size_t pos) {
  TextChar t;
  const auto b = static_cast<uint8_t>(s[pos]);
  t.cp = b;
  if (b == '<') {
    uint32_t cp = 0;
    if (const size_t len = NameCharFormAt(s, pos, &cp)) {
      t.len = len;
      t.cp = cp;
      t.isByte = false;
    }
  } else if (Page().lead[b] && pos + 1 < s.size()) {
    const std::u16string u = LossyPageToUtf16(s.substr(pos, 2));
    t.len = 2;
    t.cp = u.size() == 1 ? u[0] : 0xFFFF0000u | (b << 8) | static_cast<uint8_t>(s[pos + 1]);
    t.isByte = false;
  }
  return t;
}

// The comparison key of a character: the folded byte of the page when the page has a single
// byte for the upper-case character (so "<U+0434>" and "Д" are one key, as a byte text folds),
// else the upper-case character above every byte.
uint32_t FoldKey(const TextChar& t) {
  if (t.isByte) return static_cast<uint8_t>(AnsiUpperChar(static_cast<char>(t.cp)));
  if (t.cp >= 0xFFFF0000u) return t.cp;  // a pair the page cannot read stays itself
  const uint32_t up = UpperChar(t.cp);
  const int b = Page().ByteOf(up);
  return b >= 0 ? static_cast<uint8_t>(AnsiUpperChar(static_cast<char>(b))) : 0x100 + up;
}

// The keys of a text with each character's start.
void FoldKeys(std::string_view s, std::vector<uint32_t>& keys, std::vector<size_t>* starts) {
  keys.clear();
  if (starts) starts->clear();
  for (size_t i = 0; i < s.size();) {
    const TextChar t = CharAt(s, i);
    keys.push_back(FoldKey(t));
    if (starts) starts->push_back(i);
    i += t.len;
  }
}

// The text with each character replaced by its partner, written as the codec writes one
// character: a form stays a form (a "<U+003C>" never becomes a live '<'), a character the page
// carries becomes its bytes; a two-byte character's trail byte is never folded as ASCII.
std::string MapCase(std::string_view s, bool upper) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const TextChar t = CharAt(s, i);
    if (t.isByte) {
      r.push_back(upper ? AnsiUpperChar(s[i]) : AnsiLowerChar(s[i]));
    } else if (t.len == 2) {
      // A pair becomes its partner's pair when the page has one, as the system maps case.
      const uint32_t cp = t.cp >= 0xFFFF0000u ? t.cp : upper ? UpperChar(t.cp) : LowerChar(t.cp);
      const std::string bytes = cp != t.cp ? LossyUtf16ToPage(std::u16string(1, static_cast<char16_t>(cp))) : std::string();
      if (bytes.size() == 2 && LossyPageToUtf16(bytes) == std::u16string(1, static_cast<char16_t>(cp))) r += bytes;
      else r.append(s.substr(i, 2));
    } else {
      const uint32_t cp = upper ? UpperChar(t.cp) : LowerChar(t.cp);
      if (cp > 0xFFFF) {
        r.append(s.substr(i, t.len));  // the tables map no character beyond the BMP
      } else {
        r += NameFromUtf16(std::u16string(1, static_cast<char16_t>(cp)));
      }
    }
    i += t.len;
  }
  return r;
}

}  // namespace

bool AnsiPageIsDoubleByte() { return Page().doubleByte; }

size_t AnsiCharLength(std::string_view s, size_t pos) {
  return pos + 1 < s.size() && Page().lead[static_cast<uint8_t>(s[pos])] ? 2 : 1;
}

size_t FindCharOf(std::string_view s, std::string_view asciiSet, size_t from) {
  if (!Page().doubleByte) return s.find_first_of(asciiSet, from);
  for (size_t i = 0; i < s.size(); i += AnsiCharLength(s, i))
    if (i >= from && asciiSet.find(s[i]) != std::string_view::npos) return i;
  return std::string_view::npos;
}

size_t FindLastCharOf(std::string_view s, std::string_view asciiSet) {
  if (!Page().doubleByte) return s.find_last_of(asciiSet);
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < s.size(); i += AnsiCharLength(s, i))
    if (asciiSet.find(s[i]) != std::string_view::npos) found = i;
  return found;
}

std::string AnsiUpperCase(std::string_view s) {
  if (!PlainSingleByte(s) && !FoldsByByte(s)) return MapCase(s, true);
  std::string r(s);
  for (char& c : r) c = AnsiUpperChar(c);
  return r;
}

std::string AnsiLowerCase(std::string_view s) {
  if (!PlainSingleByte(s) && !FoldsByByte(s)) return MapCase(s, false);
  std::string r(s);
  for (char& c : r) c = AnsiLowerChar(c);
  return r;
}

namespace {

int CompareByChar(std::string_view a, std::string_view b) {
  std::vector<uint32_t> x, y;
  FoldKeys(a, x, nullptr);
  FoldKeys(b, y, nullptr);
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  // Texts of different lengths can be one name only through a form (or a pair) in one of them.
  if (a.size() != b.size() && PlainSingleByte(a) && PlainSingleByte(b)) return false;
  return CompareText(a, b) == 0;
}

int CompareText(std::string_view a, std::string_view b) {
  if (Page().doubleByte) return FoldsByByte(a) && FoldsByByte(b) ? ByteCompare(a, b) : CompareByChar(a, b);
  // Byte by byte up to the first '<' of either: before it every byte is a character, and a
  // longer text stays longer however its rest reads.
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == '<' || b[i] == '<') return FoldsByByte(a) && FoldsByByte(b) ? ByteCompare(a, b) : CompareByChar(a, b);
    const auto x = static_cast<uint8_t>(AnsiUpperChar(a[i]));
    const auto y = static_cast<uint8_t>(AnsiUpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

size_t PosStr(std::string_view sub, std::string_view s, size_t from) {
  if (sub.empty() || from > s.size()) return std::string_view::npos;
  return s.find(sub, from);
}

namespace {

// PosText by character: a match starts and ends at characters, never inside a form or a pair.
size_t PosTextByChar(std::string_view sub, std::string_view s, size_t from) {
  std::vector<uint32_t> want, keys;
  std::vector<size_t> starts;
  FoldKeys(sub, want, nullptr);
  FoldKeys(s, keys, &starts);
  for (size_t i = 0; i + want.size() <= keys.size(); ++i) {
    if (starts[i] < from) continue;
    if (std::equal(want.begin(), want.end(), keys.begin() + static_cast<std::ptrdiff_t>(i))) return starts[i];
  }
  return std::string_view::npos;
}

// The keys of Part match the keys of S at its start (AtEnd false) or its end.
bool FoldedAffix(std::string_view part, std::string_view s, bool atEnd) {
  std::vector<uint32_t> want, keys;
  FoldKeys(part, want, nullptr);
  FoldKeys(s, keys, nullptr);
  if (want.size() > keys.size()) return false;
  return std::equal(want.begin(), want.end(), atEnd ? keys.end() - static_cast<std::ptrdiff_t>(want.size()) : keys.begin());
}

}  // namespace

size_t PosText(std::string_view sub, std::string_view s, size_t from) {
  if (sub.empty() || from > s.size()) return std::string_view::npos;
  if (!(PlainSingleByte(sub) && PlainSingleByte(s)) && !(FoldsByByte(sub) && FoldsByByte(s)))
    return PosTextByChar(sub, s, from);
  if (sub.size() > s.size()) return std::string_view::npos;
  for (size_t i = from; i + sub.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < sub.size() && AnsiUpperChar(s[i + k]) == AnsiUpperChar(sub[k])) ++k;
    if (k == sub.size()) return i;
  }
  return std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty() || pattern == text) return std::string(text);
  size_t pos = PosStr(pattern, text);
  if (pos == std::string::npos) return std::string(text);
  std::string out;
  size_t from = 0;
  while (pos != std::string::npos) {
    out.append(text.substr(from, pos - from));
    out.append(replacement);
    from = pos + pattern.size();
    pos = PosStr(pattern, text, from);
  }
  out.append(text.substr(from));
  return out;
}

bool ContainsStr(std::string_view s, std::string_view sub) { return PosStr(sub, s) != std::string_view::npos; }
bool ContainsText(std::string_view s, std::string_view sub) { return PosText(sub, s) != std::string_view::npos; }

bool StartsText(std::string_view prefix, std::string_view s) {
  if (prefix.empty()) return false;
  // A form beyond the prefix's bytes does not change them.
  const std::string_view head = s.substr(0, prefix.size());
  if (!(PlainSingleByte(prefix) && PlainSingleByte(head)) && !(FoldsByByte(prefix) && FoldsByByte(s)))
    return FoldedAffix(prefix, s, false);
  return prefix.size() <= s.size() && ByteSameText(prefix, head);
}

bool EndsText(std::string_view suffix, std::string_view s) {
  if (suffix.empty()) return false;
  // A form may start before the suffix's bytes and end inside them: the whole text counts.
  if (!(PlainSingleByte(suffix) && PlainSingleByte(s)) && !(FoldsByByte(suffix) && FoldsByByte(s)))
    return FoldedAffix(suffix, s, true);
  return suffix.size() <= s.size() && ByteSameText(suffix, s.substr(s.size() - suffix.size()));
}

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && static_cast<uint8_t>(s[i]) <= ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && static_cast<uint8_t>(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::vector<std::string> SplitText(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    out.emplace_back(s);
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, p - start));
    start = p + sep.size();
  }
}

std::vector<std::string> SplitTextLines(std::string_view s) {
  std::vector<std::string> out;
  ForEachTextLine(s, [&](std::string_view l) { out.emplace_back(l); });
  return out;
}

bool TryStrToInt64(std::string_view text, int64_t* v) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[0] == '-' || t[0] == '+') {
    neg = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return false;
  uint64_t acc = 0;
  const uint64_t limit = neg ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    uint64_t d = static_cast<uint64_t>(t[i] - '0');
    if (acc > (limit - d) / 10) return false;
    acc = acc * 10 + d;
  }
  *v = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  return true;
}

bool TryStrToInt(std::string_view s, int32_t* v) {
  int64_t x;
  if (!TryStrToInt64(s, &x) || x < INT32_MIN || x > INT32_MAX) return false;
  *v = static_cast<int32_t>(x);
  return true;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, &v) ? v : def;
}

std::string FloatToStr(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool neg = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return mant + "E" + (neg ? "-" : "") + exp;
}

bool TryStrToFloat(std::string_view text, double* v) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  double d = 0;
  auto r = std::from_chars(b, e, d, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e) return false;
  *v = d;
  return true;
}

bool IsTrueText(std::string_view s) {
  std::string t = Trim(s);
  return SameText(t, "Y") || t == "1" || SameText(t, "YES") || SameText(t, ToAnsi("ДА"));
}

bool IsFalseText(std::string_view s) {
  std::string t = Trim(s);
  return SameText(t, "N") || t == "0" || SameText(t, "NO") || SameText(t, ToAnsi("НЕТ"));
}

}  // namespace ytk
