// What every manager shares apart from its window: the item facts the frame relies on, the HTML
// table and XML section writers, quarantine of what the known-files check does not vouch for,
// the "-" twin scheme that disables registry items, and the machine facts managers read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/registry/qRegistry.h"
#include "engine/report/qReportFileFacts.h"

namespace ytk {

// The three facts of an item the frame relies on; each manager's list answers them.
class TManagerList {
 public:
  virtual ~TManagerList() = default;
  virtual int32_t Count() const = 0;
  virtual std::string File(int32_t i) const = 0;
  // 0 when the known-files check vouches for the file; else -1 or a positive code of the list.
  virtual int32_t CheckResult(int32_t i) const = 0;
  // -1 cannot be switched, 0 disabled, 1 enabled.
  virtual int32_t State(int32_t) const { return -1; }
};

// Grid row R shows item R - 1: commands and drawing check the item, never the row count, so a
// stale row count after a failed read reaches nothing.
inline bool IsItemRow(int32_t row, int32_t count) { return row >= 1 && row - 1 < count; }
// Rows of a grid over Count items: a header and one row per item (an empty list shows no row).
inline int32_t GridRowCount(int32_t count) { return count + 1; }

// What managers ask of the machine; tests give their own.
class TManagerSystem {
 public:
  virtual ~TManagerSystem() = default;
  // ResolveFileFromCommand with the view of the item's registry entry.
  virtual std::string ResolveFile(const std::string& command, const std::string& defaultExt, uint32_t view) = 0;
  // The known-files check: 0 vouched for, else -1.
  virtual int32_t CheckFile(const std::string& fileName) = 0;
  virtual bool FileExists(const std::string& fileName) = 0;
  // CopyToInfected into the store (no question asked).
  virtual void CopyToQuarantine(const std::string& fileName, const std::string& reason, const std::string& store) = 0;
  virtual TFileFactsSource& Facts() = 0;
  // The start time of a running process (ProcessStartedText); empty when it cannot be read.
  virtual std::string ProcessStarted(uint32_t pid) {
    (void)pid;
    return {};
  }
  // FileDescription and LegalCopyright of the file's version resource; empty when it has none.
  virtual void VersionTexts(const std::string& fileName, std::string& descr, std::string& copyright) {
    (void)fileName;
    descr.clear();
    copyright.clear();
  }
};
// The real machine on Windows; natively one that knows no file.
TManagerSystem& PlatformManagerSystem();

// The calling thread's progress, when it has one.
void ManagerProgressAddMax(int32_t n);
void ManagerProgressStep(int32_t n);

// The table a manager adds to a report page.
struct THtmlTableLayout {
  std::vector<std::string> Titles;  // message keys of the columns
  std::string FooterKey = "$YTK0541";
  int32_t FooterSpan = 7;
  // The colour of item I's row; empty: HtmlColorTrusted for check result 0, else HtmlColorNormal.
  std::function<std::string(int32_t)> RowColour;
  // The cells after the file cell, each "<TD>" + text; machine text HTML-escaped by the caller.
  std::function<std::string(int32_t)> Cells;
  // The file cell's content after "<TD>"; empty: HtmlFileCell of the item's file.
  std::function<std::string(int32_t)> FileCell;
};

// HTML text of machine text inside a cell: escaped, "&nbsp;" when blank.
std::string HtmlCellText(const std::string& text);
// The file cell of a row: the file with its facts as the link's title and the file-action links.
std::string HtmlFileCell(TFileFactsSource& facts, const std::string& fileName);

// The table, footer and end tag, then the whole list translated (lines the caller added before
// included). With OnlySuspicious items with check result 0 get no row but are counted.
void AddManagerHtmlTable(std::vector<std::string>& list, const TManagerList& items, bool onlySuspicious,
                         const THtmlTableLayout& layout, TFileFactsSource& facts);

// " <TAG>", one "  <ITEM File=... CheckResult=... " + Attrs(i) + "/>" line per listed item, " </TAG>";
// not translated. Attrs gives the manager's own attributes and the file's facts in its order.
void AddManagerXmlSection(std::vector<std::string>& list, const TManagerList& items, bool onlySuspicious,
                          const std::string& tag, const std::function<std::string(int32_t)>& attrs);

// An attribute: name="escaped value" and a blank.
std::string XmlAttr(const std::string& name, const std::string& value);

// The "-" twin scheme: a disabled item lives under the sibling key whose name is the base key's
// name followed by "-". BaseKey is the item's stored base key; it changes only when the move
// happened. Enable on an enabled item and disable on a disabled one do nothing and answer false.
// A registry link on the way to either key, or in a moved key's tree, refuses the move with the
// line of TRegistry::RefuseLink, nothing changed.
int32_t TwinState(const std::string& baseKey);
std::string TwinKey(const std::string& baseKey, bool disabled);
// Items that are keys: BaseKey\Name moves with its values and sub-keys.
bool SetTwinKeyEnabled(TRegistry& reg, std::string& baseKey, const std::string& name, bool enable);
// Items that are values: the value Name moves with its type and data; an existing value of that
// name at the target is never overwritten.
bool SetTwinValueEnabled(TRegistry& reg, std::string& baseKey, const std::string& name, bool enable);

}  // namespace ytk
