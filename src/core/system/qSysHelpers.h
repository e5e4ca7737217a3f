// Registry export in .reg text, the hosts file, file digests as text, UTF-8 lists, string
// resources, the report date and the domain name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/qRootKey.h"

namespace ytk {

// Appends the key, its values and all its sub-keys to List in REGEDIT4 syntax (callers that
// write a file put "REGEDIT4" and an empty line first). False, List unchanged, when the key
// cannot be opened or its own path cannot be written (RegExportableName; logged). A value that
// cannot be read is left out, never written blank; a value or sub-key whose name cannot be
// written is left out with a line in the log ($YTK5200, $YTK5201) naming it by VisibleControlChars
// (core/runtime/qLogSystem).
// The autologon passwords of a Winlogon key (DefaultPassword, AltDefaultPassword) are left out
// with a log line ($YTK5300): a backup must not carry them in clear.
bool ExportRegKey(RootKey root, const std::string& keyPath, std::vector<std::string>& list);
// The bytes to write for a .reg file of Lines (ExportRegKey's, "REGEDIT4" first), given AnsiText,
// the lines as the caller joins them. REGEDIT4 is read in the ANSI page, which cannot carry a
// name or text the page lacks ("<U+XXXX>", core/text/qText.h, in a line or in the string data a line
// writes in hex: expandable, multi-string, multi-line): such a file is written instead in the
// Unicode form the Registry Editor also reads (UTF-16LE, "Windows Registry Editor Version 5.00",
// its string data in UTF-16), so an import brings back exactly what was exported. Every other
// file is AnsiText unchanged.
std::string RegFileText(const std::vector<std::string>& lines, const std::string& ansiText);
class TRegistry;
// One value of R's open key as ExportRegKey writes it ("name"=..., @ for the default value);
// false when it cannot be read or its name cannot be written (then logged with KeyText).
bool RegValueExportLine(TRegistry& r, const std::string& name, std::string& line, const std::string& keyText);
// Whether a key path or value name can stand in a .reg file as it is. The file is read line by
// line: a line break in a name would end its line and make the rest a header or value line of
// the name's choosing (a key of HKLM, a "[-" deletion). A NUL ends the text for the reader and
// Ctrl-Z the file; so no control character but the tab passes. "]" does: a header ends at its
// line's last "]".
bool RegExportableName(std::string_view name);

// The hosts file: the folder the Tcpip DataBasePath names when it exists, else the system
// folder's Drivers\Etc.
std::string GetHostsFilePath();

// Windows' resolver reads a hosts file of any length, so a hijack line can hide behind megabytes
// of padding; real files, large block lists included, stay well under this. Each line takes at
// least one byte, so the lines read also stay under the script host's list limit.
constexpr uint64_t kMaxHostsFileBytes = 2u << 20;
struct THostsFileHead {
  bool Read = false;      // the file could be opened and read as far as the cap
  bool Complete = false;  // every line was read
  uint64_t Size = 0;      // the file's size in bytes when known
  std::string Text;       // the whole lines of the first kMaxHostsFileBytes bytes
};
// The hosts file at Path, read up to the cap; a line the cap cuts is left out.
THostsFileHead ReadHostsFileHead(const std::string& path);
// A hosts line that holds no entry: blank, or its first non-blank character is '#'. Its lines
// are those of SplitTextLines.
bool IsHostsCommentLine(std::string_view line);

// 32 upper-case hex digits; empty on any error.
std::string GetFileMD5(const std::string& fileName);
// 40 upper-case hex digits; "x" on any error.
std::string GetFileSHA1(const std::string& fileName);

// The UTF-8 byte-order mark, then every line in UTF-8 followed by CR LF. False when the file
// cannot be written.
bool SaveListUtf8(const std::string& fileName, const std::vector<std::string>& list);
// Appends the byte-order mark and every line in UTF-8, without separators.
void WriteListUtf8(std::string& stream, const std::vector<std::string>& list);

// "DD.MM.YYYY HH:NN:SS".
std::string FormatReportDateTime(int year, int month, int day, int hour, int minute, int second);

// Windows only. The string resource |Id| of the module a file text names (resolved with the
// default extension ".dll"), loaded as a data file; empty when anything fails.
std::string LoadStringFromModule(const std::string& fileText, int id);
// Windows only. The domain or workgroup of the computer; empty on any failure.
std::string GetDomainName();
// Where the Registry Editor, which shows the native view, has a key of the 32-bit view: the
// redirected trees with "WOW6432Node" after their top (HKLM\SOFTWARE\X as
// HKLM\SOFTWARE\WOW6432Node\X, HKCU\Software\Classes\X as HKCU\Software\Classes\WOW6432Node\X,
// HKCR\X as HKCR\WOW6432Node\X), the root spelled as given. Empty for a key outside those trees,
// which both views share, and for one that already names WOW6432Node.
std::string Wow64EditorKeyPath(const std::string& keyPath);
// Windows only. Brings the Registry Editor (window class "RegEdit_RegEdit") to the key (its
// root as a long or short name, then the subkeys, "\" between) and selects the value in its
// list when ValueName is not empty. The editor is started when none runs and StartIfNeeded is
// set. Its own tree and list are driven through their messages, so whatever else has the focus
// gets nothing. True when the key, and the value when one is named, were found and selected.
bool OpenRegeditAt(bool startIfNeeded, const std::string& keyPath, const std::string& valueName);
// Windows only. The name in row Index of the running editor's value list; empty when none.
std::string RegeditValueText(int index);
// Windows only. Replaces the clipboard's content with the text, as CF_TEXT and CF_UNICODETEXT,
// with the locale of the code page in use; false when the clipboard cannot be had.
bool CopyTextToClipboard(const std::string& text);

}  // namespace ytk
