// The cookie search's words, decoders, match test and the two stores.
#include "investigate/extensions/uCookies.h"

#include "core/text/QBase64.h"
#include "core/text/qHex.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "engine/unpack/QUUE.h"

namespace ytk {

namespace {

// The number the hex digits give; 32 (a blank) when any is not hex.
uint32_t HexOrBlank(std::string_view digits) {
  uint32_t v = 0;
  for (char c : digits) {
    const int d = HexDigitValue(c);
    // One bad digit discards the whole number: "4G" gives 32, not 4.
    if (d < 0) return 32;
    // "3D" runs 3, then 3 * 16 + 13 = 61, the code of "=".
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return digits.empty() ? 32 : v;
}

}  // namespace

std::vector<std::string> CookieSearchWords(const std::string& text) {
  std::string t = Trim(text);
  for (char& c : t)
    if (c == ';' || c == ' ') c = ',';
  // The closing comma ends the last word too, so the loop needs no tail case: "Foo; bar" becomes
  // "Foo,,bar," and gives "foo" and "bar".
  t += ",";
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t comma = t.find(','); comma != std::string::npos; comma = t.find(',', start)) {
    const std::string w = AnsiLowerCase(Trim(t.substr(start, comma - start)));
    // An empty word would be found at the start of every non-empty text and so match each cookie.
    if (!w.empty()) words.push_back(w);
    start = comma + 1;
  }
  return words;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string r;
  size_t i = 0;
  while (i < text.size()) {
    // With fewer than two characters after it, the "=" is copied as it stands.
    if (text[i] == '=' && i + 2 < text.size()) {
      r.push_back(static_cast<char>(HexOrBlank(text.substr(i + 1, 2))));
      i += 3;
    } else {
      r.push_back(text[i++]);
    }
  }
  return r;
}

std::string DecodeUrlText(std::string_view text) {
  std::string r;
  size_t i = 0;
  while (i < text.size()) {
    const size_t left = text.size() - i - 1;  // characters after the "%"
    // This form must be tested before the two-digit one, which would take "u0" for bad hex and
    // leave a blank.
    if (text[i] == '%' && left >= 2 && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
      // substr stops at the end of the text: "%u41" gives the digits "41", the character "A", and
      // i moves on by 4.
      const std::string_view digits = text.substr(i + 2, 4);
      const std::u16string one(1, static_cast<char16_t>(HexOrBlank(digits)));
      r += NameFromUtf16(one);  // never '?', and a '<' so written is not the start of a form
      i += 2 + digits.size();
    } else if (text[i] == '%' && left >= 2) {
      r.push_back(static_cast<char>(HexOrBlank(text.substr(i + 1, 2))));
      i += 3;
    } else {
      r.push_back(text[i++]);
    }
  }
  return r;
}

int32_t CookieMatch(const std::string& text, const std::vector<std::string>& words, const TCookieOptions& o) {
  // Slot 0 is the plain text, 1 to 4 Base64 and 5 to 8 uuencode from offsets 0 to 3, 9
  // quoted-printable, 10 URL text. A decoder switched off leaves its slots empty, and the match
  // loop passes over them.
  std::vector<std::string> variants(11);
  variants[0] = AnsiLowerCase(text);
  // Both codes pack three bytes into four characters, so an encoded piece inside other text
  // decodes only when the groups line up. One that starts at offset 6 needs 2 characters skipped.
  // The size test keeps shorter texts from being cut past their end.
  for (size_t k = 0; k < 4 && k < text.size(); ++k) {
    if (o.CodeBase64) variants[1 + k] = AnsiLowerCase(DecodeBase64(std::string_view(text).substr(k)));
    if (o.CodeUUE) variants[5 + k] = AnsiLowerCase(UUDecode(std::string_view(text).substr(k)));
  }
  if (o.CodeQP) variants[9] = AnsiLowerCase(DecodeQuotedPrintable(text));
  if (o.CodeURL) variants[10] = AnsiLowerCase(DecodeUrlText(text));
  // The words are the outer loop, so the list's order decides, not the place in the text: for the
  // words "foo" and "bar" the text "bar foo" gives 0.
  for (size_t w = 0; w < words.size(); ++w)
    for (const std::string& v : variants)
      if (!v.empty() && v.find(words[w]) != std::string::npos) return static_cast<int32_t>(w);
  return -1;
}

void TCookieSearch::AddLog(const std::string& line) { Log.push_back(TranslateStr(line)); }

void TCookieSearch::Run(const std::string& searchText, const TCookieOptions& o) {
  Results.clear();
  Log.clear();
  Words = CookieSearchWords(searchText);
  std::string cookies, appData;
  TRegistry reg;
  reg.SetRootKey(kHkeyCurrentUser);
  // When the key cannot be opened both paths stay empty, and SearchFirefox returns before it logs
  // anything.
  if (reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")) {
    cookies = reg.ReadStringDef("Cookies", "");
    appData = reg.ReadStringDef("AppData", "");
  }
  if (o.CheckExplorer) SearchExplorer(cookies, o);
  // A stop during the first store only leaves that store's loop, so it is asked again before the
  // second begins.
  if (o.CheckFirefox && !Stop()) SearchFirefox(appData, o);
}

void TCookieSearch::SearchExplorer(const std::string& folderValue, const TCookieOptions& o) {
  AddLog("--- $YTK0057 ---");
  const std::string folder = NormalizeFolderPath(folderValue);
  if (folder.empty()) return;
  int32_t read = 0;
  for (const std::string& name : Files.Files(folder, "*.txt")) {
    if (Stop()) break;
    std::string text;
    // A file that cannot be read is passed over and is not part of the count in the closing log
    // line.
    if (!Files.ReadText(folder + name, text)) continue;
    ++read;
    // Only the match sees the trimmed text; the result keeps the content as it was read.
    if (CookieMatch(Trim(text), Words, o) >= 0) {
      Results.push_back({name, "Internet Explorer", text});
      AddLog("Internet Explorer : " + name);
    }
    if (read % 20 == 0 && ProcessMessages) ProcessMessages();
  }
  AddLog("$YTK0058. $YTK0865: " + std::to_string(read));
}

void TCookieSearch::SearchFirefox(const std::string& appData, const TCookieOptions& o) {
  if (appData.empty()) return;
  AddLog("--- $YTK0055 ---");
  const std::string profiles = NormalizeFolderPath(appData) + "Mozilla\\Firefox\\Profiles\\";
  int32_t tested = 0;
  for (const std::string& profile : Files.Folders(profiles)) {
    // The folder itself and its parent are no profiles.
    if (Stop()) break;
    if (profile == "." || profile == "..") continue;
    std::string text;
    if (!Files.ReadText(profiles + profile + "\\cookies.txt", text)) continue;
    std::vector<std::string> lines = SplitText(text, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the last line's break
    for (std::string line : lines) {
      // This leaves only the line loop; the test at the top of the profile loop then ends the
      // rest, and the closing count is still logged.
      if (Stop()) break;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string trimmed = Trim(line);
      if (!trimmed.empty() && trimmed[0] == '#') continue;
      // Domain, flag, path, secure and expiry go; the name, a tab and the value stay.
      std::string rest = line;
      // ".site.com, TRUE, /, FALSE, 0, id, 42", with tabs for the commas, leaves "id", a tab and
      // "42". A line with fewer tabs keeps what follows its last one.
      for (int field = 0; field < 5; ++field) {
        const size_t tab = rest.find('\t');
        if (tab == std::string::npos) break;
        rest.erase(0, tab + 1);
      }
      ++tested;
      if (CookieMatch(Trim(rest), Words, o) >= 0) {
        // Without a tab, find gives npos and the whole rest becomes the name.
        const std::string name = rest.substr(0, rest.find('\t'));
        Results.push_back({name, "Firefox: " + profile, rest});
        AddLog("Firefox: " + profile + " : " + name);
      }
    }
  }
  AddLog("$YTK0056. $YTK0865: " + std::to_string(tested));
}

}  // namespace ytk
