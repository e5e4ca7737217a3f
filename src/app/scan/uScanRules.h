// The scan run's rules that need no window: the file filters, the category of a threat name,
// the extended heuristics of a clean file, and where an extracted item is copied.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/ByteView.h"
#include "engine/network/qIPPorts.h"

namespace ytk::app {

// The extensions of the dangerous types. A file is of a dangerous type when its extension,
// upper-cased with its dot, occurs anywhere in this text (so ".EX" counts too).
extern const char* const DangerousFileExts;

// True when the name has an extension and it is of a dangerous type.
bool IsDangerousFileType(const std::string& fileName);

// The masks of one edit: ";" and blanks separate, each piece trimmed and lower-cased, empty
// pieces dropped. Empty unless On.
std::vector<std::string> ParseMaskText(bool on, const std::string& text);

// The file filters of a run.
struct TScanFilter {
  bool AllFilesMode = false;
  bool DangerousTypesMode = false;
  bool IncludeOn = false, ExcludeOn = false;
  std::vector<std::string> IncludeMasks, ExcludeMasks;
  // True when the folder scan checks a file of this name (without its folder). Include masks
  // count only outside all-files mode; exclude masks always drop.
  bool Passes(const std::string& fileName) const;
  // Inside containers only the mode decides: every item in all-files mode, else the
  // dangerous types by the name the item extracts under (no ":stream" suffix, no trailing
  // blanks or dots), and every item whose stored name differs from that name.
  bool PassesItem(const std::string& itemName) const;
};

// Which of the six mode boxes rules a threat name, by the part before its first ".".
enum class TThreatCategory { None, Virus, AdvWare, Spy, PornWare, HackTools, RiskWare };
TThreatCategory CategoryOfThreat(const std::string& threatName);

// What the extended heuristics need of a file's facts.
struct TExtFacts {
  int64_t Size = 0;
  bool IsMZ = false, IsPE = false;
  int32_t EntryPointOffset = 0;
};
struct TExtFindings {
  std::string Text;  // the findings joined by ";"; empty: nothing found
  int32_t Score = 0; // capped at 100
};
// The six scored findings for File (a full path).
TExtFindings CheckFileExtFindings(const std::string& file, const TExtFacts& facts);

// Where an extracted item is copied: ProgramDir + "UNPACKED\" + Kind (cut at ":") + "\" +
// the container's file name, with n appended for n > 0, + the inner path. The inner path
// loses drive prefixes, ".." and ":" so the copy stays below ProgramDir\UNPACKED\; Exists
// decides n. Empty when no safe name is left: a piece that decodes to a character no file name
// holds, or a final full path outside ProgramDir\UNPACKED\.
std::string UnpackedItemTarget(const std::string& programDir, const std::string& kind,
                               const std::string& containerFile, const std::string& innerPath,
                               const std::function<bool(const std::string&)>& exists);

// The file total the progress assumes from a count report: the count itself once finished;
// while counting, at least 5000 files ahead of the scan.
int64_t FileCountEstimate(bool finished, int64_t countedFiles, int64_t filesChecked);

// The remaining time in milliseconds from the files done so far and the time they took; -1
// when it cannot be told yet (nothing checked, no time passed, no estimate).
int64_t RemainingScanMs(int64_t estimate, int64_t extraItemsDone, int64_t filesChecked, int64_t elapsedMs);

// "$YTK0854: n, $YTK0294: n, $YTK0460 n$YTK1175 n". Files counts every item checked; the
// running programs and modules among them are named apart when there are any, so that the
// files count is the file stage's alone.
std::string ScanSummaryLine(int32_t files, int32_t archiveItems, int32_t threats, int32_t suspicious,
                            int32_t processItems = 0);

// The lines (text, level) after the summary: the restart a removal needs, and the service-table
// hooks the rootkit search found, repaired or not.
std::vector<std::pair<std::string, int32_t>> ScanClosingLines(bool rebootNeeded, int32_t kernelHooks);

// The status bar's counters, "$YTK6208 n, $YTK6209 n, $YTK6210 n" (files, threats, suspicious).
std::string StatusCountersLine(int64_t files, int64_t threats, int64_t suspicious);

// The lines that end a scan's log before the help line: where the found threats are listed, only
// when the scan found any.
std::vector<std::string> ScanFinishedLines(int32_t threats, int32_t suspicious);

// Whether signature bases of that date (days, as NowAsDays counts) are worth the warning: more
// than 14 days from now, either way.
bool SignatureBasesOutdated(double basesDate, double now);
// The log line for bases of that date (DateText as the log shows it), empty when they are fine:
// old bases are out of date, bases dated ahead of the computer's clock point at the clock.
std::string SignatureBasesDateLine(double basesDate, double now, const std::string& dateText);

// The named streams of a file's stream-information answer (entries of next-entry offset, name
// length in bytes, two 64-bit sizes, then the UTF-16 name), each as ":name:$DATA" in the ANSI
// code page; the main stream "::$DATA" is left out. The walk ends at an entry whose next offset
// is 0, one that leaves the buffer, or one that points backwards.
std::vector<std::string> NamedStreamsOf(ByteView info);

// One row of the trojan-port stage: its log line, and the program and description the
// found-threats list gets (File empty: the row names no program).
struct TPortFinding {
  std::string Line;
  std::string File;
  std::string Descr;
};
// The listening TCP rows and then the UDP rows whose port flags mark malware, in table order.
// Trusted answers whether the known-files check vouches for a program.
std::vector<TPortFinding> TrojanPortFindings(const TIPPortInfo& tcp, const TIPPortInfo& udp,
                                             const std::function<bool(const std::string&)>& trusted);

// A status text that changes faster than anyone can read: shown at most once per interval,
// the latest text kept meanwhile and shown by Flush, which the loop calls whenever it rests
// (a pause, a prompt, a stage's end, the window's timer), so the panel then tells the truth.
class TThrottledText {
 public:
  using TShow = std::function<void(const std::string& text)>;
  TThrottledText(uint64_t intervalMs, TShow show) : interval_(intervalMs), show_(std::move(show)) {}
  // Shows Text when the interval since the last show has passed, else keeps it for Flush.
  void Set(const std::string& text, uint64_t nowMs);
  // Shows the text kept, if one is.
  void Flush();
  // Shows Text at once; a text kept before it is dropped.
  void Force(const std::string& text, uint64_t nowMs);

 private:
  uint64_t interval_;
  TShow show_;
  bool shownOnce_ = false;
  uint64_t lastShown_ = 0;
  bool pending_ = false;
  std::string pendingText_;
};

}  // namespace ytk::app
