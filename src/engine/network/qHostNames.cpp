// Hosts judged by value.
#include "engine/network/qHostNames.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// Brings a host to the one form the comparisons below rely on: "LocalHost." becomes "localhost"
// and "[::1]" becomes "::1".
std::string Plain(const std::string& host) {
  std::string h = AnsiLowerCase(Trim(host));
  if (h.size() > 1 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (!h.empty() && h.back() == '.') h.pop_back();
  return h;
}

// The prefix picks the base: "10" is 10, "010" is 8, "0x10" is 16. *v is written just on success.
bool ParsePart(const std::string& s, uint64_t* v) {
  if (s.empty()) return false;
  int base = 10;
  size_t i = 0;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
    if (i == s.size()) {
      *v = 0;
      return true;
    }
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;
    i = 1;
  }
  uint64_t n = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // A character that is no digit gets 99, above the largest base, so the check below refuses it
    // along with digits too big for the base, like the 8 in "08".
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    if (d >= base) return false;
    n = n * base + d;
    // Checked after each digit, so n is within 32 bits before the next multiplication and the
    // 64-bit product cannot wrap, however long the part is.
    if (n > 0xFFFFFFFFull) return false;
  }
  *v = n;
  return true;
}

// Host must already be in Plain form; the suffix is normalised here. A dot has to stand before the
// suffix: "pc.corp" ends with "corp", "mycorp" does not. A blank suffix matches nothing.
bool EndsWithLabels(const std::string& host, const std::string& suffix) {
  std::string s = Plain(suffix);
  while (!s.empty() && s.front() == '.') s.erase(0, 1);
  if (s.empty()) return false;
  return host == s || (host.size() > s.size() && host.compare(host.size() - s.size(), s.size(), s) == 0 &&
                       host[host.size() - s.size() - 1] == '.');
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  // The added comma flushes the last word, so no second push is needed after the loop.
  for (char c : text + ",") {
    if (c == ',' || c == ' ' || c == ';' || c == '\t') {
      if (!Trim(cur).empty()) out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

}  // namespace

std::string UrlHost(const std::string& address) {
  std::string s = Trim(address);
  size_t scheme = s.find("://");
  if (scheme != std::string::npos) {
    s = s.substr(scheme + 3);
  } else {
    // "http=proxy:8080" loses its "http="; a "=" behind a slash, as in "host/a=b", belongs to the
    // path and is cut off below.
    size_t eq = s.find('=');
    if (eq != std::string::npos && s.find('/') > eq) s = s.substr(eq + 1);
  }
  size_t end = s.find_first_of("/\\?#");
  if (end != std::string::npos) s = s.substr(0, end);
  size_t at = s.rfind('@');
  if (at != std::string::npos) s = s.substr(at + 1);
  if (!s.empty() && s.front() == '[') {
    size_t close = s.find(']');
    s = close == std::string::npos ? s.substr(1) : s.substr(1, close - 1);
  } else if (s.find(':') == s.rfind(':')) {
    // With at most one colon it separates the port. A bare "::1" has more and does not get here.
    size_t colon = s.find(':');
    if (colon != std::string::npos) s = s.substr(0, colon);
  }
  return AnsiLowerCase(Trim(s));
}

bool ParseIPv4(const std::string& host, uint32_t* address) {
  std::string h = Plain(host);
  if (h.empty() || h.find_first_not_of("0123456789abcdefx.") != std::string::npos) return false;
  std::vector<uint64_t> parts;
  size_t i = 0;
  // The limit is inclusive so that a dot at the very end still yields an empty part, which
  // ParsePart refuses.
  while (i <= h.size()) {
    size_t e = h.find('.', i);
    if (e == std::string::npos) e = h.size();
    uint64_t v = 0;
    if (!ParsePart(h.substr(i, e - i), &v)) return false;
    parts.push_back(v);
    if (parts.size() > 4) return false;
    i = e + 1;
  }
  uint64_t a = 0;
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    if (parts[k] > 255) return false;
    a |= parts[k] << (24 - 8 * k);
  }
  const uint64_t last = parts.back();
  // The last part fills the bytes the earlier ones leave: "127.1" has two parts, so lastBits is
  // 24, 1 fits, and the result is 0x7F000001. A single part was already held to 32 bits by
  // ParsePart.
  const int lastBits = 32 - 8 * static_cast<int>(parts.size() - 1);
  if (lastBits < 32 && last >= (1ull << lastBits)) return false;
  a |= last;
  *address = static_cast<uint32_t>(a);
  return true;
}

bool ParseIPv6(const std::string& host, uint8_t bytes[16]) {
  std::string h = Plain(host);
  size_t zone = h.find('%');
  if (zone != std::string::npos) h = h.substr(0, zone);
  if (h.find(':') == std::string::npos) return false;
  // Groups before "::" go to head, those after it to tail; cur points at the one being filled.
  std::vector<uint16_t> head, tail;
  bool gap = false;
  std::vector<uint16_t>* cur = &head;
  size_t i = 0;
  // A leading "::" is taken here because the loop expects a group at i. "::" alone skips the loop
  // and gives sixteen zero bytes.
  if (h.compare(0, 2, "::") == 0) {
    gap = true;
    cur = &tail;
    i = 2;
  }
  while (i < h.size()) {
    size_t e = h.find(':', i);
    std::string part = h.substr(i, e == std::string::npos ? std::string::npos : e - i);
    if (part.find('.') != std::string::npos) {
      uint32_t v4 = 0;
      // The dotted tail must come last and have three dots; ParseIPv4 by itself would also take
      // "1.2".
      if (e != std::string::npos || !ParseIPv4(part, &v4) || std::count(part.begin(), part.end(), '.') != 3)
        return false;
      cur->push_back(static_cast<uint16_t>(v4 >> 16));
      cur->push_back(static_cast<uint16_t>(v4 & 0xFFFF));
      i = h.size();
      break;
    }
    if (part.empty() || part.size() > 4 || part.find_first_not_of("0123456789abcdef") != std::string::npos)
      return false;
    // One to four hexadecimal digits were checked above, so stoul cannot throw and the value fits
    // 16 bits.
    cur->push_back(static_cast<uint16_t>(std::stoul(part, nullptr, 16)));
    if (e == std::string::npos) break;
    i = e + 1;
    if (i < h.size() && h[i] == ':') {
      if (gap) return false;
      gap = true;
      cur = &tail;
      ++i;
    }
  }
  const size_t n = head.size() + tail.size();
  if (n > 8 || (!gap && n != 8)) return false;
  uint16_t w[8] = {};
  for (size_t k = 0; k < head.size(); ++k) w[k] = head[k];
  // The tail is aligned to the end and the zeros between are the gap: "fe80::1" sets w[0] to
  // 0xFE80 and w[7] to 1.
  for (size_t k = 0; k < tail.size(); ++k) w[8 - tail.size() + k] = tail[k];
  for (int k = 0; k < 8; ++k) {
    bytes[2 * k] = static_cast<uint8_t>(w[k] >> 8);
    bytes[2 * k + 1] = static_cast<uint8_t>(w[k] & 0xFF);
  }
  return true;
}

namespace {

// The IPv4 address an IPv6 one carries (mapped ::ffff:a.b.c.d or compatible ::a.b.c.d).
bool EmbeddedIPv4(const uint8_t b[16], uint32_t* v4) {
  static const uint8_t zeros[10] = {};
  if (std::memcmp(b, zeros, 10) != 0) return false;
  const bool mapped = b[10] == 0xFF && b[11] == 0xFF;
  const bool compat = b[10] == 0 && b[11] == 0 && (b[12] | b[13]) != 0;
  if (!mapped && !compat) return false;
  *v4 = (uint32_t(b[12]) << 24) | (uint32_t(b[13]) << 16) | (uint32_t(b[14]) << 8) | b[15];
  return true;
}

bool V4OfHost(const std::string& host, uint32_t* v4) {
  if (ParseIPv4(host, v4)) return true;
  uint8_t b[16];
  return ParseIPv6(host, b) && EmbeddedIPv4(b, v4);
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  const std::string h = Plain(host);
  if (h.empty()) return false;
  if (h == "localhost" || EndsWithLabels(h, "localhost")) return true;
  uint32_t v4 = 0;
  if (V4OfHost(h, &v4)) return (v4 >> 24) == 127;
  uint8_t b[16];
  if (!ParseIPv6(h, b)) return false;
  static const uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(b, one, 16) == 0;
}

bool IsThisMachineHost(const std::string& host, const std::vector<std::string>& names) {
  const std::string h = Plain(host);
  if (h.empty()) return false;
  if (IsLoopbackHost(h)) return true;
  uint32_t v4 = 1;
  if (V4OfHost(h, &v4) && v4 == 0) return true;
  // Whole names are compared, so "pc" does not match "pc.corp"; ThisMachineNames therefore lists
  // both forms.
  for (const std::string& n : names)
    if (!Trim(n).empty() && Plain(n) == h) return true;
  return false;
}

bool IsIntranetHost(const std::string& host, const std::vector<std::string>& suffixes) {
  const std::string h = Plain(host);
  if (h.empty()) return false;
  uint32_t a = 0;
  if (V4OfHost(h, &a)) {
    return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) || (a >> 16) == ((192u << 8) | 168) ||
           (a >> 16) == ((169u << 8) | 254);
  }
  uint8_t b[16];
  // fc00::/7 and fe80::/10.
  if (ParseIPv6(h, b)) return (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
  // Must precede the one-label rule, which would accept a malformed address such as "1::2::3" for
  // its lack of dots.
  if (h.find_first_of(":/\\ ") != std::string::npos) return false;
  if (h.find('.') == std::string::npos) return true;
  static const char* kReserved[] = {"local",    "lan",       "corp",        "intranet",
                                    "internal", "home.arpa", "localdomain", "private"};
  for (const char* r : kReserved)
    if (EndsWithLabels(h, r)) return true;
  for (const std::string& s : suffixes)
    if (EndsWithLabels(h, s)) return true;
  return false;
}

// Collects the names IsThisMachineHost compares with. Blank values are dropped; duplicates stay,
// which does not change the outcome of that search.
std::vector<std::string> ThisMachineNames() {
  const std::string tcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
  std::vector<std::string> out;
  auto add = [&](const std::string& n) {
    if (!Trim(n).empty()) out.push_back(Trim(n));
  };
  add(RegReadString(kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                    "ComputerName"));
  add(RegReadString(kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
                    "ComputerName"));
  for (const char* name : {"Hostname", "NV Hostname"}) {
    const std::string h = Trim(RegReadString(kHkeyLocalMachine, tcpip, name));
    add(h);
    for (const char* d : {"Domain", "NV Domain", "DhcpDomain"}) {
      const std::string dom = Trim(RegReadString(kHkeyLocalMachine, tcpip, d));
      if (!h.empty() && !dom.empty()) add(h + "." + dom);
    }
  }
  return out;
}

std::vector<std::string> ThisMachineSuffixes() {
  const std::string tcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
  std::vector<std::string> out;
  // SearchList can hold several suffixes in one text, so the values are split by Words.
  for (const char* d : {"Domain", "NV Domain", "DhcpDomain", "SearchList"})
    for (const std::string& w : Words(RegReadString(kHkeyLocalMachine, tcpip, d))) out.push_back(w);
  return out;
}

}  // namespace ytk
