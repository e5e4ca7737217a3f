// The scan run's rules that need no window.
#include "app/scan/uScanRules.h"

#include "core/files/qFileNames.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk::app {

// The two literals join into one text, so the dot that ends the first line is the dot of ".JAR".
// ExtIn upper-cases only the extension it looks up, so an entry added here must be in capitals.
const char* const DangerousFileExts =
    ".EXE.DLL.OCX.SCR.SYS.CPL.AX.COM.VXD.JS.HTM.HTML.CHM.HTA.CMD.BAT.DOC.LNK.INF.PIF.CAB.WAV.MP3.BAK.VBS.ZIP.RAR."
    "JAR.TAR.GZ.TGZ.TMP.EML.MSG.MHT.MSI.XPI.MIM.BHX";

namespace {

// The extension with its dot ("" when the name has none); folders do not count.
std::string FileExt(const std::string& name) {
  // One search covers dots and separators, so a dot counts only when no separator follows it:
  // "a.b\c" has no extension.
  size_t dot = name.find_last_of(".\\/:");
  if (dot == std::string::npos || name[dot] != '.') return std::string();
  return name.substr(dot);
}

// The path without its extension.
std::string WithoutExt(const std::string& name) { return name.substr(0, name.size() - FileExt(name).size()); }

// The last piece of an item's path as stored (a ":" in it is no folder).
std::string StoredItemName(const std::string& itemName) {
  const size_t slash = FindLastCharOf(itemName, "\\/");
  return slash == std::string::npos ? itemName : itemName.substr(slash + 1);
}

// That piece as Windows would create it: a ":stream" suffix names a stream of that file, and
// trailing blanks and dots are dropped by the file system.
std::string CreatedItemName(std::string name) {
  // The stream suffix goes first, because the blanks and dots before the colon become trailing
  // ones only then: "a.exe .:x" becomes "a.exe ." and then "a.exe".
  const size_t colon = name.find(':');
  if (colon != std::string::npos) name.resize(colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  return name;
}

bool ExtIn(const std::string& ext, const char* list) {
  // The empty extension is ruled out first, since a search for an empty text succeeds at position
  // 0 and every name without an extension would match.
  return !ext.empty() && std::string(list).find(AnsiUpperCase(ext)) != std::string::npos;
}

}  // namespace

bool IsDangerousFileType(const std::string& fileName) {
  return ExtIn(FileExt(ExtractFileName(fileName)), DangerousFileExts);
}

std::vector<std::string> ParseMaskText(bool on, const std::string& text) {
  std::vector<std::string> out;
  if (!on) return out;
  std::string s = Trim(text);
  if (s.empty()) return out;
  for (char& c : s)
    if (c == ';' || c == ' ') c = ',';
  // The closing comma ends the last mask, so the loop needs no extra step after it. "*.EXE; *.dll"
  // becomes "*.EXE,,*.dll," and gives "*.exe" and "*.dll", the empty piece between them being
  // dropped. As blanks separate too, a mask cannot contain one.
  s += ',';
  size_t start = 0;
  for (size_t comma = s.find(','); comma != std::string::npos; start = comma + 1, comma = s.find(',', start)) {
    std::string piece = AnsiLowerCase(Trim(std::string_view(s).substr(start, comma - start)));
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

bool TScanFilter::Passes(const std::string& fileName) const {
  // Any one of the three conditions lets a name in, so include masks add to the dangerous types
  // instead of narrowing them. With both modes off and no include masks nothing passes.
  bool pass = AllFilesMode || (DangerousTypesMode && IsDangerousFileType(fileName)) ||
              (IncludeOn && MatchesMaskList(fileName, IncludeMasks));
  if (pass && ExcludeOn && MatchesMaskList(fileName, ExcludeMasks)) pass = false;
  return pass;
}

bool TScanFilter::PassesItem(const std::string& itemName) const {
  if (AllFilesMode) return true;
  // "note.txt." extracts as "note.txt": the type is not a dangerous one, but the names differ, so
  // the item passes.
  const std::string stored = StoredItemName(itemName);
  const std::string created = CreatedItemName(stored);
  // A stored name that differs from the one it extracts under is a disguise in itself.
  return IsDangerousFileType(created) || created != stored;
}

TThreatCategory CategoryOfThreat(const std::string& threatName) {
  size_t dot = threatName.find('.');
  if (dot == std::string::npos) return TThreatCategory::None;
  const std::string c = AnsiLowerCase(Trim(std::string_view(threatName).substr(0, dot)));
  if (c.empty()) return TThreatCategory::None;
  // The whole prefix must equal a word: "Trojan-Spy.X" gives "trojan-spy", which is not "spy" and
  // so falls through to Virus, as does any other prefix not listed below.
  auto any = [&c](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (c == w) return true;
    return false;
  };
  if (any({"adware", "advware"})) return TThreatCategory::AdvWare;
  if (any({"spy", "spyware"})) return TThreatCategory::Spy;
  if (any({"porno", "pornware", "dialer"})) return TThreatCategory::PornWare;
  if (any({"hacktool", "exploit", "ddos", "constructor", "hacktools"})) return TThreatCategory::HackTools;
  if (any({"riskware", "risktool", "downloader"})) return TThreatCategory::RiskWare;
  return TThreatCategory::Virus;
}

// The findings are independent and their scores add up. An MZ file "a.cmd" gets 5 for its type and
// 35 for the second list; an entry point at offset 100 in a PE file adds 75, and the sum of 115 is
// cut to 100.
TExtFindings CheckFileExtFindings(const std::string& file, const TExtFacts& facts) {
  TExtFindings r;
  const std::string ext = FileExt(ExtractFileName(file));
  if (AnsiUpperCase(ext) == ".TMP" || facts.Size < 20) return r;
  auto add = [&r](const char* text, int32_t score) {
    if (!r.Text.empty()) r.Text += ";";
    r.Text += text;
    r.Score += score;
  };
  // DangerousFileExts from ".JS" on, without the types before it (".EXE" to ".VXD"), where an MZ
  // header is no surprise. It is a separate text, so a change to one list does not reach the
  // other.
  static const char* const kNotExecutable =
      ".JS.HTM.HTML.CHM.HTA.CMD.BAT.DOC.LNK.INF.PIF.CAB.WAV.MP3.BAK.VBS.ZIP.RAR.JAR.TAR.GZ.TGZ.TMP.EML.MSG.MHT.MSI.XPI."
      "MIM.BHX";
  if (ExtIn(ext, kNotExecutable) && facts.IsMZ) add("$YTK0023", 5);
  if (facts.IsPE && facts.EntryPointOffset >= 1 && facts.EntryPointOffset <= 255) add("$YTK0730", 75);
  if (ExtIn(ext, ".LNK.COM.PIF.CMD") && facts.IsMZ) add("$YTK1183", 35);
  if (facts.IsMZ && ExtractFileName(file).find("     ") != std::string::npos) add("$YTK0089", 5);
  const std::string stem = WithoutExt(file);
  const std::string trimmed = Trim(stem);
  // WithoutExt keeps the folder, so the blanks counted are those at the ends of the whole path,
  // mainly the ones between name and extension. Sixteen blanks before ".exe" are a finding,
  // fifteen are not.
  if (stem.size() - trimmed.size() > 15) add("$YTK0535", facts.IsMZ ? 30 : 5);
  if (facts.IsMZ) {
    // A trimmed stem that ends in a backslash means that nothing but blanks, or nothing at all,
    // stood between the last folder and the extension.
    size_t slash = FindLastCharOf(trimmed, "\\");
    if (slash != std::string::npos && slash + 1 == trimmed.size()) add("$YTK1116", 15);
  }
  if (r.Score > 100) r.Score = 100;
  return r;
}

std::string UnpackedItemTarget(const std::string& programDir, const std::string& kind,
                               const std::string& containerFile, const std::string& innerPath,
                               const std::function<bool(const std::string&)>& exists) {
  // Every piece of the inner path is kept only when it names something: no drive, no "..",
  // no ":" (a drive or a stream), no empty piece.
  std::string item;
  std::string piece;
  // Two outcomes are kept apart: flush drops a harmless-to-lose piece and goes on, while refused
  // gives up the whole item. "C:\..\dir/a.exe" loses "C:" and ".." and becomes "dir\a.exe".
  bool refused = false;
  auto flush = [&] {
    std::string p = Trim(piece);
    piece.clear();
    if (p.empty() || p == "." || p == ".." || p.find(':') != std::string::npos) return;
    // The piece as Windows gets it: a form standing for a separator, a parent step or a
    // character no file name holds would change what the path names.
    const std::u16string decoded = NameToUtf16(p);
    if (decoded == u"." || decoded == u"..") refused = true;
    for (char16_t c : decoded)
      if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) refused = true;
    if (!item.empty()) item += '\\';
    item += p;
  };
  for (size_t i = 0; i < innerPath.size();) {
    // The walk goes by whole characters because in double-byte code pages the second byte of a
    // character can have the value of a backslash; only a one-byte character may split the path.
    const size_t len = AnsiCharLength(innerPath, i);
    if (len == 1 && (innerPath[i] == '/' || innerPath[i] == '\\')) flush();
    else piece.append(innerPath, i, len);
    i += len;
  }
  flush();
  if (item.empty() || refused) return std::string();
  std::string k = kind.substr(0, kind.find(':'));
  std::string container = ExtractFileName(containerFile);
  if (k.empty() || container.empty() || k.find_first_of("\\/.") != std::string::npos || container == "..")
    return std::string();
  const std::string root = NormalizeFolderPath(programDir + "UNPACKED\\");
  const std::string base = root + k + "\\" + container;
  // The number goes on the container's folder, not on the item: if the item exists under "a.zip\",
  // then "a.zip1\" is tried. Nothing is created here, so two calls with no copy made between them
  // give the same target. After 100000 taken names the answer is empty.
  for (int n = 0; n < 100000; ++n) {
    std::string target = NormalizeFolderPath(base + (n > 0 ? std::to_string(n) : std::string())) + item;
    // The final check, on the path Windows will resolve: nothing above may have led out.
    if (!FullPathInsideFolder(root, target)) return std::string();
    if (!exists(target)) return target;
  }
  return std::string();
}

int64_t FileCountEstimate(bool finished, int64_t countedFiles, int64_t filesChecked) {
  if (finished) return countedFiles;
  // With 2000 files checked, a count of 6000 is only 4000 ahead and gives 7000, while a count of
  // 10000 stands as it is.
  return countedFiles - filesChecked < 5000 ? filesChecked + 5000 : countedFiles;
}

int64_t RemainingScanMs(int64_t estimate, int64_t extraItemsDone, int64_t filesChecked, int64_t elapsedMs) {
  if (filesChecked <= 0 || elapsedMs <= 0 || estimate <= 0) return -1;
  // Items left times the average time per item. Estimate 1000, 50 extra items, 250 checked in
  // 10000 ms: 800 left at 40 ms each gives 32000 ms.
  double left = static_cast<double>(estimate + extraItemsDone - filesChecked) *
                (static_cast<double>(elapsedMs) / static_cast<double>(filesChecked));
  return static_cast<int64_t>(left);
}

std::string ScanSummaryLine(int32_t files, int32_t archiveItems, int32_t threats, int32_t suspicious,
                            int32_t processItems) {
  const std::string processes =
      processItems > 0 ? ", $YTK8253: " + std::to_string(processItems) : std::string();
  // ProcessItems must already be part of files, as it is subtracted here: 120 files with 20
  // process items are logged as 100 and 20.
  return "$YTK0854: " + std::to_string(files - processItems) + processes + ", $YTK0294: " +
         std::to_string(archiveItems) + ", $YTK0460 " + std::to_string(threats) + "$YTK1175 " + std::to_string(suspicious);
}

std::vector<std::pair<std::string, int32_t>> ScanClosingLines(bool rebootNeeded, int32_t kernelHooks) {
  std::vector<std::pair<std::string, int32_t>> lines;
  if (rebootNeeded) lines.emplace_back("$YTK0116 ", 2);
  if (kernelHooks > 0) {
    lines.emplace_back("$YTK0001 " + std::to_string(kernelHooks) + " $YTK1134", 2);
    lines.emplace_back("$YTK1156", 2);
  }
  return lines;
}

bool SignatureBasesOutdated(double basesDate, double now) {
  const double age = now - basesDate;
  // Exactly 14 days either way still counts as current.
  return age > 14.0 || age < -14.0;
}

std::string StatusCountersLine(int64_t files, int64_t threats, int64_t suspicious) {
  return "$YTK6208 " + std::to_string(files) + ", $YTK6209 " + std::to_string(threats) + ", $YTK6210 " +
         std::to_string(suspicious);
}

std::vector<std::string> ScanFinishedLines(int32_t threats, int32_t suspicious) {
  if (threats + suspicious > 0) return {"$YTK0238,", "$YTK1065"};
  return {"$YTK0238"};
}

std::string SignatureBasesDateLine(double basesDate, double now, const std::string& dateText) {
  if (!SignatureBasesOutdated(basesDate, now)) return std::string();
  return "$YTK0114 " + dateText + (basesDate > now ? ", $YTK7702" : " $YTK0515");
}

std::vector<std::string> NamedStreamsOf(ByteView info) {
  // The fixed part before the name: two 32-bit fields and two 64-bit sizes, 4 + 4 + 8 + 8 bytes.
  constexpr uint64_t kNameOffset = 24;
  std::vector<std::string> names;
  uint64_t at = 0;
  for (;;) {
    uint32_t next = 0, nameBytes = 0;
    if (!info.U32(at, &next) || !info.U32(at + 4, &nameBytes)) break;
    // Computed in 64 bits, so a huge name length cannot wrap round and pass the check against the
    // buffer's size. The name is read only after that check.
    const uint64_t end = at + kNameOffset + nameBytes;
    if (end > info.size()) break;
    std::u16string name(nameBytes / 2, u'\0');
    for (size_t i = 0; i < name.size(); ++i) {
      const uint8_t* p = info.data() + at + kNameOffset + 2 * i;
      name[i] = static_cast<char16_t>(p[0] | (p[1] << 8));
    }
    // Each stream is opened and named by this text: exact, never a best-fit twin.
    const std::string text = NameFromUtf16(name);
    if (!text.empty() && text != "::$DATA") names.push_back(text);
    // Tested after the name is stored, so the last entry, whose next offset is 0, is still listed.
    if (next == 0) break;
    // Entries are aligned and follow each other; anything else is a damaged answer.
    if (next < kNameOffset || at + next <= at) break;
    at += next;
  }
  return names;
}

std::vector<TPortFinding> TrojanPortFindings(const TIPPortInfo& tcp, const TIPPortInfo& udp,
                                             const std::function<bool(const std::string&)>& trusted) {
  std::vector<TPortFinding> out;
  auto add = [&](const TIPConnection& c, bool isTcp) {
    // Trust only adds a mark to the log line; the row is still reported and still gets its File
    // and Descr. The callback is asked only when it is set and the row names a program.
    const std::string mark = !c.ProcessFile.empty() && trusted && trusted(c.ProcessFile) ? " - $YTK0584" : "";
    const std::string port = std::to_string(c.LocalPort);
    const std::string proto = isTcp ? " TCP - " : " UDP - ";
    TPortFinding f;
    f.Line = std::string(isTcp ? " >>> " : " >> ") + "$YTK0561 " + port + proto + c.PortDescription + " (" +
             c.ProcessFile + mark + ")";
    if (!c.ProcessFile.empty()) {
      f.File = c.ProcessFile;
      f.Descr = TranslateStr("$YTK0848 ") + port + proto + c.PortDescription;
    }
    out.push_back(std::move(f));
  };
  for (const TIPConnection& c : tcp)
    if (c.State == "LISTENING" && c.PortFlags > kMaxHarmlessPortFlags) add(c, true);
  // UDP has no listening state, so the flags alone decide here.
  for (const TIPConnection& c : udp)
    if (c.PortFlags > kMaxHarmlessPortFlags) add(c, false);
  return out;
}

void TThrottledText::Set(const std::string& text, uint64_t nowMs) {
  // shownOnce_ lets the first text through even when the clock is still below the interval. With
  // an interval of 200 and a show at 1000, a text at 1150 is kept, and one at 1200 is shown and
  // replaces it.
  if (shownOnce_ && nowMs - lastShown_ < interval_) {
    pending_ = true;
    pendingText_ = text;
    return;
  }
  Force(text, nowMs);
}

void TThrottledText::Flush() {
  if (!pending_) return;
  // Cleared before the callback runs, so a Flush called from inside show_ finds nothing to repeat.
  // lastShown_ stays as it was: a flushed text does not start a new interval.
  pending_ = false;
  if (show_) show_(pendingText_);
}

void TThrottledText::Force(const std::string& text, uint64_t nowMs) {
  // The state is complete before show_ is called, so a Set made from inside the callback is
  // already measured against this show.
  pending_ = false;
  shownOnce_ = true;
  lastShown_ = nowMs;
  if (show_) show_(text);
}

}  // namespace ytk::app
