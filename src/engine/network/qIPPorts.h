// The machine's open TCP and UDP endpoints (IPv4) with their owning processes, and the ports
// base that names each local port and says whether malware is known to use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"
#include "core/system/SystemMonitor.h"
#include "engine/bases/qBaseFormat.h"

namespace ytk {

struct TIPConnection {
  std::string LocalAddress;  // dotted decimal
  uint16_t LocalPort = 0;    // host byte order
  std::string RemoteAddress;  // empty for UDP
  uint16_t RemotePort = 0;    // 0 for UDP
  std::string State;          // TcpStateText; "LISTENING" for every UDP endpoint
  int32_t StateCode = 0;      // the system's TCP state 1..12; 0 for UDP
  uint32_t PID = 0;           // 0 when the table in use does not give it
  std::string ProcessFile;    // as the process lists give it; empty when unknown
  std::string PortDescription;
  int32_t CheckResult = -1;  // the open-ports window keeps the known-files verdict here
  uint8_t PortFlags = 0;
};
using TIPPortInfo = std::vector<TIPConnection>;

// One entry of the ports base.
struct TPortDescr {
  uint16_t Port = 0;
  uint8_t Flags = 0;
  std::string Name;
  std::string Description;
};

// Flag bits of a ports-base entry.
constexpr uint8_t kPortFlagUdp = 0x01;  // clear: a TCP port
constexpr uint8_t kPortFlagVirus = 0x02;
constexpr uint8_t kPortFlagSpyware = 0x04;
constexpr uint8_t kPortFlagTrojan = 0x08;
constexpr uint8_t kPortFlagWorm = 0x10;
constexpr uint8_t kPortFlagBackdoor = 0x20;
constexpr uint8_t kPortFlagRiskware = 0x40;
// Flags above this value (bits 3 to 7) mark a port the trojan-port stage reports.
constexpr uint8_t kMaxHarmlessPortFlags = 7;

// "???" for 0, "CLOSED" .. "TIME_WAIT" for 1..11, empty for anything else (12 is "delete").
std::string TcpStateText(int32_t code);
// The category texts of bits 1 to 6 in bit order, joined with ", "; empty when none is set.
std::string PortFlagsToText(uint8_t flags);

// ---- Ports base body (ports.ytk, row group 0) ----
// Records {Flags u8, Port u16, name u16 + bytes, description u16 + bytes}. Reads at most Count
// records, never more than the body holds, and keeps those read before a damaged one.
TBodyRead ReadPortDescriptions(ByteView body, int32_t count, std::vector<TPortDescr>& ports);
// False (with Error) for a name or description longer than 65535 bytes.
bool WritePortDescriptions(const std::vector<TPortDescr>& ports, std::string& body, std::string* error);

// Largest ports base taken from disk: a list of every port with long texts is well under this.
constexpr uint64_t kMaxPortsBaseBytes = 16ull << 20;

// ---- The system's tables ----
constexpr uint32_t kAfInet = 2;
constexpr uint32_t kTcpTableOwnerPidAll = 5;
constexpr uint32_t kUdpTableOwnerPid = 1;
constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorInsufficientBuffer = 122;
// The owner-process tables are only fetched up to this size: 65535 rows take 1.5 MiB.
constexpr uint32_t kMaxExtendedTableBytes = 2u << 20;
// A table with this many rows or more is not taken over.
constexpr uint32_t kMaxTableRows = 0x10000;
constexpr uint32_t kBasicTableStartBytes = 10000;

// The IP Helper table functions as the readers call them. Tables are the system's MIB layouts
// (a 32-bit row count, then rows of 32-bit fields); each call answers the system's error code.
class IIPHelperApi {
 public:
  virtual ~IIPHelperApi() = default;
  virtual bool LoadIPHelper() = 0;
  virtual bool HasStackExTables() = 0;
  virtual bool HasExtendedTables() = 0;
  virtual uint32_t GetTcpTable(void* table, uint32_t* size, bool order) = 0;
  virtual uint32_t GetUdpTable(void* table, uint32_t* size, bool order) = 0;
  // The table is allocated on the process heap; give it back with FreeStackTable.
  virtual uint32_t AllocateAndGetTcpExTableFromStack(void** table, bool order, uint32_t flags, uint32_t family) = 0;
  virtual uint32_t AllocateAndGetUdpExTableFromStack(void** table, bool order, uint32_t flags, uint32_t family) = 0;
  virtual void FreeStackTable(void* table) = 0;
  virtual uint32_t GetExtendedTcpTable(void* table, uint32_t* size, bool order, uint32_t family,
                                       uint32_t tableClass) = 0;
  virtual uint32_t GetExtendedUdpTable(void* table, uint32_t* size, bool order, uint32_t family,
                                       uint32_t tableClass) = 0;
};

// A process of the native list (processes by the kernel's own count).
struct TNtProcessName {
  std::string Name;
  uint32_t PID = 0;
};

// Where the owner names come from: the process enumerator (PSAPI on the NT line) and the
// native process list.
class IProcessOwnerSource {
 public:
  virtual ~IProcessOwnerSource() = default;
  virtual void GetProcessList(std::vector<TProcessInfo>& list) = 0;
  // Replaces List; false when the native list cannot be read.
  virtual bool ListNtProcesses(std::vector<TNtProcessName>& list) = 0;
};

#ifdef _WIN32
// The system's IP Helper library (bound on first use) and process lists.
std::unique_ptr<IIPHelperApi> NewSystemIPHelperApi();
std::unique_ptr<IProcessOwnerSource> NewSystemProcessOwnerSource();
#endif

class TIPPorts {
 public:
  // The system's library and process lists on Windows; natively there are none and Refresh
  // answers false.
  TIPPorts();
  TIPPorts(std::unique_ptr<IIPHelperApi> api, std::unique_ptr<IProcessOwnerSource> owners);

  // Rereads both tables, newest generation of the functions first. False only when the
  // library cannot be loaded (both arrays keep their content); errors while reading are
  // logged and the answer is true.
  bool Refresh();
  // Replaces PortDescriptions with the records of a ports base file. False (logged) when the
  // file cannot be read; a base that does not unwrap or is no base leaves the list empty.
  bool LoadPortDescriptions(const std::string& fileName);
  // Each row gets the first entry with its local port and its protocol (bit 0).
  void AssignPortDescriptions(TIPPortInfo& rows, bool isTcp) const;

  // Ascending by column: 0 LocalAddress, 1 LocalPort, 2 RemoteAddress, 3 RemotePort, 4 State,
  // 5 ProcessFile, 6 PortDescription; texts byte by byte, ports as numbers. Another column
  // leaves the order alone.
  static void SortConnections(TIPPortInfo& rows, int column);
  static int CompareConnections(const TIPConnection& a, const TIPConnection& b, int column);

  TIPPortInfo UdpConnections;
  TIPPortInfo TcpConnections;
  std::vector<TPortDescr> PortDescriptions;

 private:
  struct TOwnerLists {
    std::vector<TProcessInfo> Processes;
    std::vector<TNtProcessName> Native;
  };
  void ReadOwners(TOwnerLists& owners);
  static std::string OwnerName(const TOwnerLists& owners, uint32_t pid);
  void ReadTcpBasic();
  void ReadUdpBasic();
  void ReadTcpStackEx();
  void ReadUdpStackEx();
  void ReadTcpExtended();
  void ReadUdpExtended();
  // Rows of a table of RowSize-byte rows, PIDs from each row's last field when HasPid.
  void TakeRows(ByteView table, bool tcp, bool hasPid, const TOwnerLists* owners, TIPPortInfo& rows) const;
  bool ReadBasicTable(bool tcp, std::string& buffer);
  bool ReadExtendedTable(bool tcp, std::string& buffer);

  std::unique_ptr<IIPHelperApi> api_;
  std::unique_ptr<IProcessOwnerSource> owners_;
};

}  // namespace ytk
