// Registry export in .reg text, the hosts file, file digests as text, UTF-8 lists, string
// resources, the report date and the domain name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/qutil.h"

namespace ytk {

// Appends the key, its values and all its sub-keys to List in REGEDIT4 syntax (callers that
// write a file put "REGEDIT4" and an empty line first). False, List unchanged, when the key
// cannot be opened or its own path cannot be written (RegExportableName; logged). A value that
// cannot be read is left out, never written blank; a value or sub-key whose name cannot be
// written is left out with a line in the log ($YTK5200, $YTK5201) naming it by RegNameLogText.
bool ExportRegKey(RootKey root, const std::string& keyPath, std::vector<std::string>& list);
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
// A name for a log line: control characters as "#N", so the line stays one line.
std::string RegNameLogText(std::string_view name);

// The hosts file: the folder the Tcpip DataBasePath names when it exists, else the system
// folder's Drivers\Etc.
std::string GetHostsFilePath();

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
