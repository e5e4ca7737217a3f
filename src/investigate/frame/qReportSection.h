// A system-check report section as its manager sees it: which section, and what the report asks
// of the manager. Apart from the report's header, so a manager offers its section without
// including the report that gathers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ytk {

// The sixteen sections of the report in their order.
enum class TSysCheckSection : int32_t {
  Process, KernelObjects, Service, Autoruns, BHO, ExplorerExt, PrintExt, TaskScheduler, SPI, OpenPorts, DPF, CPL,
  ActiveSetup, Hosts, Protocols, NetShares,
};
constexpr int32_t kSysCheckSections = 16;

// What a section asks of its manager: re-read, then the table and the XML section. Options
// differ by section (process module mode, services then drivers) and are the factory's.
class TReportSection {
 public:
  virtual ~TReportSection() = default;
  virtual void RefreshList() = 0;
  virtual void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) = 0;
  virtual void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) = 0;
};

}  // namespace ytk
