// The IP Helper library bound at run time.
#include "engine/network/IPHelperDef.h"

#include <cstdint>
#include <string>

namespace ytk {

namespace {

using GetTableFn = DWORD(WINAPI*)(PVOID table, PDWORD size, BOOL order);
using StackExTableFn = DWORD(WINAPI*)(PVOID* table, BOOL order, HANDLE heap, DWORD flags, DWORD family);
using ExtendedTableFn = DWORD(WINAPI*)(PVOID table, PDWORD size, BOOL order, ULONG family, int tableClass,
                                       ULONG reserved);

struct TIPHelper {
  HMODULE Library = nullptr;
  GetTableFn GetTcpTable = nullptr;
  GetTableFn GetUdpTable = nullptr;
  StackExTableFn AllocateAndGetTcpExTableFromStack = nullptr;
  StackExTableFn AllocateAndGetUdpExTableFromStack = nullptr;
  ExtendedTableFn GetExtendedTcpTable = nullptr;
  ExtendedTableFn GetExtendedUdpTable = nullptr;
  ~TIPHelper() {
    if (Library) FreeLibrary(Library);
  }
};

TIPHelper& Helper() {
  static TIPHelper helper;
  return helper;
}

template <typename Fn>
Fn Resolve(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

bool LoadIPHelper() {
  TIPHelper& h = Helper();
  if (h.Library) return true;
  // From the system folder by its full path: a DLL of that name planted beside the program or
  // in the current folder is never loaded.
  char system[MAX_PATH];
  UINT len = GetSystemDirectoryA(system, MAX_PATH);
  if (len == 0 || len >= MAX_PATH) return false;
  std::string path = std::string(system, len) + "\\iphlpapi.dll";
  HMODULE lib = LoadLibraryA(path.c_str());
  if (reinterpret_cast<uintptr_t>(lib) < 32) return false;
  h.Library = lib;
  h.GetTcpTable = Resolve<GetTableFn>(lib, "GetTcpTable");
  h.GetUdpTable = Resolve<GetTableFn>(lib, "GetUdpTable");
  h.AllocateAndGetTcpExTableFromStack = Resolve<StackExTableFn>(lib, "AllocateAndGetTcpExTableFromStack");
  h.AllocateAndGetUdpExTableFromStack = Resolve<StackExTableFn>(lib, "AllocateAndGetUdpExTableFromStack");
  h.GetExtendedTcpTable = Resolve<ExtendedTableFn>(lib, "GetExtendedTcpTable");
  h.GetExtendedUdpTable = Resolve<ExtendedTableFn>(lib, "GetExtendedUdpTable");
  return true;
}

bool HasStackExTables() {
  return LoadIPHelper() && Helper().AllocateAndGetTcpExTableFromStack && Helper().AllocateAndGetUdpExTableFromStack;
}

bool HasExtendedTables() {
  return LoadIPHelper() && Helper().GetExtendedTcpTable && Helper().GetExtendedUdpTable;
}

DWORD GetTcpTable(PVOID table, PDWORD size, BOOL order) {
  if (!LoadIPHelper() || !Helper().GetTcpTable) return ERROR_NOT_SUPPORTED;
  return Helper().GetTcpTable(table, size, order);
}

DWORD GetUdpTable(PVOID table, PDWORD size, BOOL order) {
  if (!LoadIPHelper() || !Helper().GetUdpTable) return ERROR_NOT_SUPPORTED;
  return Helper().GetUdpTable(table, size, order);
}

DWORD AllocateAndGetTcpExTableFromStack(PVOID* table, BOOL order, HANDLE heap, DWORD flags, DWORD family) {
  if (!HasStackExTables()) return ERROR_NOT_SUPPORTED;
  return Helper().AllocateAndGetTcpExTableFromStack(table, order, heap, flags, family);
}

DWORD AllocateAndGetUdpExTableFromStack(PVOID* table, BOOL order, HANDLE heap, DWORD flags, DWORD family) {
  if (!HasStackExTables()) return ERROR_NOT_SUPPORTED;
  return Helper().AllocateAndGetUdpExTableFromStack(table, order, heap, flags, family);
}

DWORD GetExtendedTcpTable(PVOID table, PDWORD size, BOOL order, ULONG family, int tableClass, ULONG reserved) {
  if (!HasExtendedTables()) return ERROR_NOT_SUPPORTED;
  return Helper().GetExtendedTcpTable(table, size, order, family, tableClass, reserved);
}

DWORD GetExtendedUdpTable(PVOID table, PDWORD size, BOOL order, ULONG family, int tableClass, ULONG reserved) {
  if (!HasExtendedTables()) return ERROR_NOT_SUPPORTED;
  return Helper().GetExtendedUdpTable(table, size, order, family, tableClass, reserved);
}

}  // namespace ytk
