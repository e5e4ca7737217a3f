// The driver dispatch-table check over the main driver.
#include "engine/rootkits/qIRPHooks.h"

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/report/qXMLLogger.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/qAVKernel.h"
#include "engine/rootkits/qRootkitCommon.h"

namespace ytk {

void SplitFirstField(std::string& text, std::string& field) {
  const size_t p = text.find(';');
  if (p == std::string::npos) {
    field = text;
    text.clear();
    return;
  }
  field = text.substr(0, p);
  text.erase(0, p + 1);
}

std::string PrepareIrpMask(const std::string& mask) {
  std::string m = Trim(mask);
  if (m.size() < driverv1::kIrpMajorCount) m.append(driverv1::kIrpMajorCount - m.size(), '0');
  return m;
}

bool CheckDriverIRP(const std::string& objectName, const std::string& moduleName, const std::string& mask) {
  TYTKDriver* driver = Ctx().Driver;
  IKernelInfo& info = KernelInfo();
  TKernelSnapshot k;
  k.Read(info);
  uint64_t moduleBase = 0;
  uint32_t moduleSize = 0;
  // An empty module name matches no module, so such a check is skipped.
  if (!driver || !FindKernelModuleIn(k.Modules, moduleName, &moduleBase, &moduleSize)) return false;
  driverv1::TDispatchTable table{};
  if (!driver->GetDriverDispatchTable(objectName, table)) return false;
  const std::string m = PrepareIrpMask(mask);
  for (size_t kind = 0; kind < table.size(); ++kind) {
    const uint32_t a = table[kind];
    const char* kindName = kIrpMajorNames[kind];
    char cls = '?';
    if (a > moduleBase && a - moduleBase < moduleSize) cls = 'D';
    else if (k.InKernel(a)) cls = 'K';
    const std::string module = k.ModuleByAddress(a);
    AddToDebugLog(objectName + "[" + std::to_string(kind) + " " + kindName + "] = " + HexText(a, 8) + " " + module +
                  " " + std::string(1, cls));
    const char want = m[kind];
    if (want == '0' || a == 0) continue;
    if (want == cls || (want == '*' && (cls == 'D' || cls == 'K'))) continue;
    const std::string file = module.empty() ? std::string() : info.ResolveFile(module, ".sys");
    std::string text = "$YTK0710";
    if (!file.empty()) {
      AddRootkitThreat(file, "$YTK0707");
      text = file + (info.CheckFile(file) == 0 ? ", $YTK0232" : "");
    }
    AddToLog(objectName + "[" + kindName + "] = " + HexText(a, 8) + " -> " + text, 2);
    RootkitXml().AddLine("RK_IRP", "<ITEM " + XmlAttr("File", file) + " " + XmlAttr("DeviceName", objectName) + " " +
                                       XmlAttr("IRP", std::to_string(kind)) + " " + XmlAttr("HookPtr", HexText(a, 6)) +
                                       " " + info.FileXmlAttrs(file) + "/>");
  }
  return true;
}

void SearchIRPHooks(const TRootkitBase& base) {
  RootkitXml().DeleteSection("RK_IRP");
  TYTKDriver* driver = Ctx().Driver;
  if (driver) {
    driver->Install();
    driver->Load();
  }
  AddToLog("$YTK1625", 1);
  if (!driver || !driver->Loaded) {
    AddToLog(" $YTK0657 [" + StatusHex(driver ? driver->Status : kDriverNotLoadedStatus) + "]", 2);
    return;
  }
  AddToLog(" $YTK0234", 1);
  if (!driver->RegisterClient()) {
    AddToLog(" $YTK0666  [" + StatusHex(driver->Status) + "] - [1]", 2);
    return;
  }
  for (const TRootkitSetup& setup : base.Setups) {
    if (!StartsText("IRP0", AnsiUpperCase(setup.Name))) continue;
    std::string rest = Trim(setup.Value);
    std::string objectName, moduleName, mask;
    SplitFirstField(rest, objectName);
    SplitFirstField(rest, moduleName);
    SplitFirstField(rest, mask);
    CheckDriverIRP(objectName, moduleName, mask);
  }
  AddToLog(" $YTK0816", 1);
}

}  // namespace ytk
