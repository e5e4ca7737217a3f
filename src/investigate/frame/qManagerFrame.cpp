// The manager frame's writers and the twin scheme.
#include "investigate/frame/qManagerFrame.h"

#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

// Writes a manager's items as an HTML table or an XML section, and switches registry items on and
// off by moving them between a key and its twin. Both writers read the items through TManagerList
// and, when only suspicious ones are wanted, leave out those with check result 0. Switching starts
// from the base key alone: TwinTarget works out the other key, and the caller's key changes only
// after the move succeeded.
void ManagerProgressAddMax(int32_t n) {
  if (TqProgress* p = ThreadCtx().Progress.get()) p->AddMax(n);
}
void ManagerProgressStep(int32_t n) {
  if (TqProgress* p = ThreadCtx().Progress.get()) p->Step(n);
}

// Escaping comes first; the other way round, the filler for a blank text would have its ampersand
// escaped.
std::string HtmlCellText(const std::string& text) { return EmptyToNbsp(HtmlEscape(text)); }

std::string HtmlFileCell(TFileFactsSource& facts, const std::string& fileName) {
  // The facts hold message keys: translated before they are escaped.
  return "<a href=\"\" title=\"" + HtmlEscape(TranslateStr(FileInfoHtml(facts, fileName, ", "))) + "\">" +
         HtmlEscape(fileName) + "</a>" + HTMLFileActionLinks(fileName, nullptr, "32");
}

void AddManagerHtmlTable(std::vector<std::string>& list, const TManagerList& items, bool onlySuspicious,
                         const THtmlTableLayout& layout, TFileFactsSource& facts) {
  list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
  std::string header = std::string("<TR ") + HtmlHeaderRowAttrs + ">";
  for (const std::string& t : layout.Titles) header += HtmlHeaderCell + t;
  list.push_back(header);
  int32_t trusted = 0;
  const int32_t n = items.Count();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t check = items.CheckResult(i);
    // Counted before the skip, so the footer covers the whole list: of 5 items with 2 vouched for,
    // 3 get a row and the footer is given 5 and 2.
    if (check == 0) ++trusted;
    if (onlySuspicious && check == 0) continue;
    const std::string colour =
        layout.RowColour ? layout.RowColour(i) : std::string(check == 0 ? HtmlColorTrusted : HtmlColorNormal);
    list.push_back("<TR bgColor=" + colour + "><TD>" +
                   (layout.FileCell ? layout.FileCell(i) : HtmlFileCell(facts, items.File(i))) +
                   (layout.Cells ? layout.Cells(i) : std::string()));
  }
  list.push_back(HtmlFooterRow(layout.FooterSpan, layout.FooterKey, n, trusted));
  list.push_back("</TABLE>");
  // The titles and the footer key go in as message keys and become text here.
  TranslateStrings(&list);
}

std::string XmlAttr(const std::string& name, const std::string& value) {
  return name + "=\"" + XmlEscape(value) + "\" ";
}

void AddManagerXmlSection(std::vector<std::string>& list, const TManagerList& items, bool onlySuspicious,
                          const std::string& tag, const std::function<std::string(int32_t)>& attrs) {
  list.push_back(" <" + tag + ">");
  const int32_t n = items.Count();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t check = items.CheckResult(i);
    if (onlySuspicious && check == 0) continue;
    // The file name is escaped by XmlAttr, but what attrs returns goes in as it is, so the caller
    // must escape its own values.
    list.push_back("  <ITEM " + XmlAttr("File", items.File(i)) + "CheckResult=\"" + std::to_string(check) + "\" " +
                   (attrs ? attrs(i) : std::string()) + "/>");
  }
  list.push_back(" </" + tag + ">");
}

int32_t TwinState(const std::string& baseKey) { return !baseKey.empty() && baseKey.back() == '-' ? 0 : 1; }

// Run becomes Run- when disabled is true, and Run- becomes Run when it is false. Trailing dashes
// are dropped first, so a disabled name ends in exactly one.
std::string TwinKey(const std::string& baseKey, bool disabled) {
  std::string live = baseKey;
  while (!live.empty() && live.back() == '-') live.pop_back();
  return disabled ? live + "-" : live;
}

namespace {

// Item keys are paths below the root, whatever key the registry object has open.
std::string Absolute(const std::string& key) { return !key.empty() && key[0] == '\\' ? key : "\\" + key; }

// With Run- and enable true the state is 0, not 1, so target becomes Run. With Run and enable true
// there is nothing to do, and target stays untouched.
bool TwinTarget(const std::string& baseKey, bool enable, std::string& target) {
  if (baseKey.empty() || TwinState(baseKey) == (enable ? 1 : 0)) return false;
  target = TwinKey(baseKey, !enable);
  return true;
}

}  // namespace

bool SetTwinKeyEnabled(TRegistry& reg, std::string& baseKey, const std::string& name, bool enable) {
  std::string target;
  // An empty name would address the base key itself instead of one item below it.
  if (name.empty() || !TwinTarget(baseKey, enable, target)) return false;
  bool moved = false;
  try {
    moved = reg.MoveKey(Absolute(baseKey) + "\\" + name, Absolute(target) + "\\" + name, true);
  } catch (const ERegistryException& ex) {
    AddToLog(std::string("$YTK4008 ") + ex.what(), kLogError);
  }
  if (moved) baseKey = target;
  return moved;
}

// Copies first and deletes last, so a failure in between leaves the value at its old place. The
// reg object works on one open key at a time, hence the reopening; callers must open their own key
// again afterwards.
bool SetTwinValueEnabled(TRegistry& reg, std::string& baseKey, const std::string& name, bool enable) {
  std::string target;
  if (!TwinTarget(baseKey, enable, target)) return false;
  try {
    uint32_t type = 0;
    std::string bytes;
    const std::string from = Absolute(baseKey), to = Absolute(target);
    // Both keys as themselves: through a link the value would be read from, or the twin made
    // and written in, another key.
    if (!reg.OpenKeyToChange(from, false) || !reg.ReadRawValue(name, type, bytes)) return false;
    if (!reg.OpenKeyToChange(to, true) || reg.ValueExists(name)) return false;
    reg.WriteRawValue(name, type, bytes);
    if (!reg.OpenKeyToChange(from, false) || !reg.DeleteValue(name)) {
      // The value would be listed twice: take the copy back.
      if (reg.OpenKeyToChange(to, false)) reg.DeleteValue(name);
      return false;
    }
  } catch (const ERegistryException& ex) {
    AddToLog(std::string("$YTK4009 ") + ex.what(), kLogError);
    return false;
  }
  baseKey = target;
  return true;
}

#ifndef _WIN32
namespace {

// Vouches for no file and finds none, and quarantine does nothing. Resolving a command still goes
// through the same helper as on Windows.
class TNoManagerSystem : public TManagerSystem {
 public:
  std::string ResolveFile(const std::string& command, const std::string& defaultExt, uint32_t view) override {
    return ResolveFileFromCommand(command, defaultExt, view);
  }
  int32_t CheckFile(const std::string&) override { return -1; }
  bool FileExists(const std::string&) override { return false; }
  void CopyToQuarantine(const std::string&, const std::string&, const std::string&) override {}
  TFileFactsSource& Facts() override { return NoFileFacts(); }
};

}  // namespace

TManagerSystem& PlatformManagerSystem() {
  static TNoManagerSystem none;
  return none;
}
#endif

}  // namespace ytk
