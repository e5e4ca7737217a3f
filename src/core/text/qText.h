// Text helpers every module shares: the ANSI code page, case folding and the "contains" rule.
//
// Which call makes a program text of text from outside, by where the text comes from:
//   names the machine gives (files, folders, keys, values,    NameFromUtf16, NameFromWide
//     processes, drivers: UTF-16 from the W functions)
//   other texts the machine gives (registry data, commands,   TextFromUtf16, TextFromWide;
//     window titles, version strings, signers)                  lists: TextListFromUtf16/Wide
//   names a container stores (archive items, cabinet files,   NameFromUtf16 when stored as
//     compound-document streams, mail parts)                    UTF-16, else StoredNameFromBytes
//                                                               with the format's code page
//   a language base's texts written in another code page      CodePageToNameText
//   source text pasted from another program (the clipboard)   SourceTextFromUtf16
//   ANSI bytes that never went through the name codec         EscapeNameForms
//     (a name inside a uuencoded file)
//   literals of the program's sources (UTF-8), such as "ДА"   ToAnsi
// Each but ToAnsi keeps every character: what the page lacks is written "<U+XXXX>", which
// NameToUtf16 reads back. ToAnsi and the Lossy* calls ('?' for what the page lacks) are for the
// program's own texts only (tools/lossy-names keeps the Lossy* calls out of the rest).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

// Overwrites a text's bytes with zeros and empties it, through a volatile pointer so the
// compiler cannot drop the stores (script texts are wiped after their run).
inline void WipeString(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// Texts are bytes in the ANSI code page, and the code page is decided here, once, for every text
// conversion of the program: it is the ANSI code page of the running system (CP_ACP), the one the
// A functions speak. Literals of the sources ("ДА"), UTF-8 and UTF-16 names of archives, help
// files, cabinets, compound documents and bases, texts for the drivers and Win32 text all convert
// by it, so a name comes to the same bytes whichever way it was read, and a Cyrillic literal is
// the bytes a Russian system shows. Letter case is folded by the same page. The native build has
// no system page: it stands in Windows-1251 (the page of the product's users, which the tests
// under Wine run with too) from a fixed table.
// Characters the page lacks become '?' (never a look-alike: no best-fit mapping). On a
// double-byte page only ASCII letters change case; on the UTF-8 page (65001) no byte above 0x7F
// does.

// The number of that code page: the system's (GetACP) on Windows, 1251 natively.
uint32_t AnsiCodePage();

// A UTF-8 text of the program's own (a literal of the sources such as "ДА") in the ANSI code
// page. Convert once, before comparing or writing.
std::string ToAnsi(std::string_view utf8);
// The reverse, for showing ANSI texts where UTF-8 is needed (tests, native tools, UTF-8 files).
std::string AnsiToUtf8(std::string_view ansi);
// Lossy: the ANSI page to UTF-16 and back, '?' for what the page lacks and a "<U+XXXX>" form
// read as its characters. For the program's own texts only; a name goes through the codec below.
std::u16string LossyPageToUtf16(std::string_view ansi);
std::string LossyUtf16ToPage(std::u16string_view utf16);
// Bytes of a named code page to UTF-16, a double-byte page's pairs as one character each. The
// ANSI page and UTF-8 convert as above; natively any other page goes through the C library's
// iconv, and a byte it cannot place becomes U+FFFD.
std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage);
// Strict UTF-8: an ill-formed sequence never yields a character. A stray continuation byte, each
// byte of an overlong form (C0 AF is never "/"), of a surrogate or of a value above U+10FFFF
// becomes U+FFFD; a sequence cut short becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// Appends the UTF-8 bytes of one code point (names stored as UTF-16 or Unicode numbers).
void AppendUtf8(std::string& out, uint32_t codePoint);

// Names that come from the machine (files, folders, registry keys and values) in the program's
// texts: each character the ANSI page carries exactly is its bytes, and each one it lacks (a lone
// surrogate too) is written "<U+65E5>", as is '<' itself, which no Windows file name holds. No
// character ever becomes '?' or a look-alike, and NameToUtf16 is the exact inverse: the text a
// log, report or cure line shows names the very file it was read from. A name the page carries
// keeps exactly the bytes it always had.
std::string NameFromUtf16(std::u16string_view utf16);
// A name text back to UTF-16: "<U+XXXX>" (four to six hex digits, at most 10FFFF) is that
// character; every other byte is read by the ANSI page (a '<' that starts no such form is itself).
std::u16string NameToUtf16(std::string_view name);
// The length of the "<U+XXXX>" form that starts at Pos of a name text, as NameToUtf16 reads it,
// with its code point in CodePoint; 0 when none starts there.
size_t NameCharFormAt(std::string_view text, size_t pos, uint32_t* codePoint);
// A program text written in another code page (a language base's texts) in the ANSI page, each
// character the page lacks as the name codec writes it, "<U+0420>". '<' stays itself: these
// texts hold the reports' markup.
std::string CodePageToNameText(std::string_view bytes, uint32_t codePage);
// A text a message key stands for, as the calling thread takes it now: as the language has it,
// or, while a report page is built in a code page other than the language's (TReportTexts in
// core/report/qReportHelpers.h), in the ANSI page with the characters it lacks as "<U+XXXX>", as names
// from the machine are. The dictionaries pass each text they put in for a key through here.
std::string KeyTextForThread(const std::string& text);
// Source text pasted from another program (the script editor's clipboard): each character the
// page lacks as its name form, so a pasted "setup" + U+0101 + ".exe" names that file and not its
// best-fit twin; '<' stays itself, as code needs it, but one that would start a form is written
// as its own form, so no literal "<U+0101>" turns into a character it was not.
std::string SourceTextFromUtf16(std::u16string_view utf16);

// A text in the ANSI page that did not come through the name codec (a lossy read, a window
// title, a mail part's name) made a program text, as TextFromUtf16 makes one: its bytes kept,
// and when it holds a "<U+XXXX>" form every '<' written "<U+003C>", so a literal "<U+006F>"
// shows as itself and no later step reads it as a character ("<none>" stays as it is).
std::string EscapeNameForms(std::string_view text);
// A name stored by a container (an archive item, a cabinet file, a compound-document stream) as
// bytes, in the program's name form by the code page the format names (UTF-8, the OEM page), so
// a stored "<U+005C>" stays those eight characters. A name stored as UTF-16 goes through
// NameFromUtf16, which writes every '<' as its form already.
std::string StoredNameFromBytes(std::string_view bytes, uint32_t codePage);
// The OEM code page of the system (GetOEMCP: the page ZIP and RAR names without a UTF-8 mark
// are written in); natively 866, the partner of the native stand-in page.
uint32_t OemCodePage();

// Other texts the machine holds (registry data: commands, descriptions, paths): its plain ANSI
// bytes when the page carries the text whole and no "<U+XXXX>" form stands in it, so "<none>"
// stays as it is; otherwise the name form above, '<' included, so a command naming a file the
// page lacks still names exactly that file. NameToUtf16 reads it back exactly.
std::string TextFromUtf16(std::u16string_view utf16);
// A list of such texts apart by NULs (multi-string data, the names of an ini section): each piece
// converted on its own, the NULs kept where they stand.
std::string TextListFromUtf16(std::u16string_view utf16);
std::u16string TextListToUtf16(std::string_view text);

#ifdef _WIN32
// Lossy, as above: the wide strings of the W functions to the ANSI page and back.
std::string LossyWideToPage(std::wstring_view wide);
// A zero-terminated wide text; null gives an empty text.
std::string LossyWideToPage(const wchar_t* zeroTerminated);
std::wstring LossyPageToWide(std::string_view ansi);
// The same name codec for the W functions.
std::string NameFromWide(std::wstring_view wide);
std::string NameFromWide(const wchar_t* zeroTerminated);
std::wstring NameToWide(std::string_view name);
std::string TextFromWide(std::wstring_view wide);
std::string TextListFromWide(std::wstring_view wide);
std::wstring TextListToWide(std::string_view text);
#endif

char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Equal without regard to letter case (Cyrillic included).
bool SameText(std::string_view a, std::string_view b);
// Three-way compare without regard to letter case: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);

// Position (0-based) of Sub in S, case-sensitive; npos when absent. An empty Sub occurs nowhere:
// a harmless empty pattern must never match everything.
size_t PosStr(std::string_view sub, std::string_view s, size_t from = 0);
// The same without regard to letter case.
size_t PosText(std::string_view sub, std::string_view s, size_t from = 0);
// Text with every non-overlapping occurrence of Pattern replaced, left to right; the inserted
// Replacement is not searched again. An empty Pattern, a Pattern not in Text, or a Pattern equal
// to the whole Text gives Text unchanged (scripts rely on the last rule).
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);
bool ContainsStr(std::string_view s, std::string_view sub);
bool ContainsText(std::string_view s, std::string_view sub);

bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);

// Every byte up to and including a blank (control characters too) removed at both ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// True when the ANSI code page is a double-byte one (932, 936, 949, 950): a byte there may be
// the first half of a character whose second half has the value of an ASCII byte ("\\").
bool AnsiPageIsDoubleByte();
// The length in bytes (1 or 2) of the character of the page that starts at Pos.
size_t AnsiCharLength(std::string_view s, size_t pos);
// The first (from From on) and the last position of a byte of AsciiSet that is a character by
// itself, never the second half of a double-byte one: the one way to look for "\\", "/" or
// ":" in a path. npos when none.
size_t FindCharOf(std::string_view s, std::string_view asciiSet, size_t from = 0);
size_t FindLastCharOf(std::string_view s, std::string_view asciiSet);

// Splits on every occurrence of Sep (an empty Sep gives the whole text as one item).
std::vector<std::string> SplitText(std::string_view s, std::string_view sep);
// The lines of a text file: CR, LF and CR LF each end one, as the system's own readers take
// them; a last line without its break is a line too, and an empty text has none. A check of a
// file and its cure split it here, so that both see the same lines.
std::vector<std::string> SplitTextLines(std::string_view s);
// The same lines handed one by one to Line (a std::string_view each), for texts too long to
// hold twice.
template <class Fn>
void ForEachTextLine(std::string_view s, Fn&& line) {
  size_t i = 0;
  while (i < s.size()) {
    size_t e = i;
    while (e < s.size() && s[e] != '\r' && s[e] != '\n') ++e;
    line(s.substr(i, e - i));
    if (e < s.size() && s[e] == '\r') ++e;
    if (e < s.size() && s[e] == '\n') ++e;
    i = e;
  }
}

// Decimal parse of the whole (trimmed) text; false on anything else or overflow of 64 bits.
bool TryStrToInt64(std::string_view s, int64_t* v);
bool TryStrToInt(std::string_view s, int32_t* v);
// The text's integer, or Default when it is not one.
int64_t StrToInt64Def(std::string_view s, int64_t def);

// Floating-point texts always use "." as the decimal separator, whatever the user's locale:
// bases, reports and scripts exchange them. FloatToStr gives up to 15 significant digits
// ("1.5", "100", "1E20"); TryStrToFloat reads the whole trimmed text.
std::string FloatToStr(double v);
bool TryStrToFloat(std::string_view s, double* v);

// True for the system's Boolean texts: "Y", "1", "YES", "ДА" (any case). FalseText likewise
// for "N", "NO", "НЕТ" and "0".
bool IsTrueText(std::string_view s);
bool IsFalseText(std::string_view s);

}  // namespace ytk
