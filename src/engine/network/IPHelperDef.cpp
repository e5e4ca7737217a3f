// The IP Helper library bound at run time.
#include "engine/network/IPHelperDef.h"

#include <cstdint>
#include <string>

#include "core/runtime/qBinding.h"

namespace ytk {

namespace {

using GetTableFn = DWORD(WINAPI*)(PVOID table, PDWORD size, BOOL order);
using StackExTableFn = DWORD(WINAPI*)(PVOID* table, BOOL order, HANDLE heap, DWORD flags, DWORD family);
using ExtendedTableFn = DWORD(WINAPI*)(PVOID table, PDWORD size, BOOL order, ULONG family, int tableClass,
                                       ULONG reserved);

// Holds the library handle together with the functions bound from it. The pointers are valid only
// while Library stays loaded, so both live in one object; a null pointer marks a function that is
// not available.
struct TIPHelper {
  HMODULE Library = nullptr;
  GetTableFn GetTcpTable = nullptr;
  GetTableFn GetUdpTable = nullptr;
  StackExTableFn AllocateAndGetTcpExTableFromStack = nullptr;
  StackExTableFn AllocateAndGetUdpExTableFromStack = nullptr;
  ExtendedTableFn GetExtendedTcpTable = nullptr;
  ExtendedTableFn GetExtendedUdpTable = nullptr;
  ~TIPHelper() {
    // The handle is still null when the library was never loaded, and then there is nothing to
    // free.
    if (Library) FreeLibrary(Library);
  }
};

// The local static is built on the first call and destroyed at program end, which is what releases
// the library.
TIPHelper& Helper() {
  static TIPHelper helper;
  return helper;
}

}  // namespace

bool LoadIPHelper() {
  TIPHelper& h = Helper();
  // The handle doubles as the mark that binding is done. A failed load leaves it null, so the next
  // call tries again.
  if (h.Library) return true;
  HMODULE lib = LoadSystemLibrary("iphlpapi.dll");
  if (!lib) return false;
  h.Library = lib;
  h.GetTcpTable = BindProc<GetTableFn>(lib, "GetTcpTable");
  h.GetUdpTable = BindProc<GetTableFn>(lib, "GetUdpTable");
  h.AllocateAndGetTcpExTableFromStack = BindProc<StackExTableFn>(lib, "AllocateAndGetTcpExTableFromStack");
  h.AllocateAndGetUdpExTableFromStack = BindProc<StackExTableFn>(lib, "AllocateAndGetUdpExTableFromStack");
  h.GetExtendedTcpTable = BindProc<ExtendedTableFn>(lib, "GetExtendedTcpTable");
  h.GetExtendedUdpTable = BindProc<ExtendedTableFn>(lib, "GetExtendedUdpTable");
  // True speaks for the library alone; single functions may still be null, so callers test the
  // pointer they need.
  return true;
}

bool HasStackExTables() {
  // The load comes first in the chain, because the pointers are filled only by it. One function of
  // the pair alone counts as not available.
  return LoadIPHelper() && Helper().AllocateAndGetTcpExTableFromStack && Helper().AllocateAndGetUdpExTableFromStack;
}

bool HasExtendedTables() {
  return LoadIPHelper() && Helper().GetExtendedTcpTable && Helper().GetExtendedUdpTable;
}

DWORD GetTcpTable(PVOID table, PDWORD size, BOOL order) {
  if (!LoadIPHelper() || !Helper().GetTcpTable) return ERROR_NOT_SUPPORTED;
  // The call goes through the member pointer of the same name, not back into this wrapper. Only
  // this one pointer is tested, so the TCP table works even where the UDP function is absent.
  return Helper().GetTcpTable(table, size, order);
}

DWORD GetUdpTable(PVOID table, PDWORD size, BOOL order) {
  if (!LoadIPHelper() || !Helper().GetUdpTable) return ERROR_NOT_SUPPORTED;
  return Helper().GetUdpTable(table, size, order);
}

// The table is allocated on the heap the caller passes, so the caller has to free it from that
// same heap after success.
DWORD AllocateAndGetTcpExTableFromStack(PVOID* table, BOOL order, HANDLE heap, DWORD flags, DWORD family) {
  if (!HasStackExTables()) return ERROR_NOT_SUPPORTED;
  return Helper().AllocateAndGetTcpExTableFromStack(table, order, heap, flags, family);
}

DWORD AllocateAndGetUdpExTableFromStack(PVOID* table, BOOL order, HANDLE heap, DWORD flags, DWORD family) {
  // The test covers the pair, so this answers ERROR_NOT_SUPPORTED also when only the TCP function
  // is missing.
  if (!HasStackExTables()) return ERROR_NOT_SUPPORTED;
  return Helper().AllocateAndGetUdpExTableFromStack(table, order, heap, flags, family);
}

// The row layout written to table follows from family and tableClass, so the caller has to read it
// with the matching structure. The size and error results pass through unchanged.
DWORD GetExtendedTcpTable(PVOID table, PDWORD size, BOOL order, ULONG family, int tableClass, ULONG reserved) {
  if (!HasExtendedTables()) return ERROR_NOT_SUPPORTED;
  return Helper().GetExtendedTcpTable(table, size, order, family, tableClass, reserved);
}

DWORD GetExtendedUdpTable(PVOID table, PDWORD size, BOOL order, ULONG family, int tableClass, ULONG reserved) {
  // As with the stack functions, either both extended functions are usable or neither is.
  if (!HasExtendedTables()) return ERROR_NOT_SUPPORTED;
  return Helper().GetExtendedUdpTable(table, size, order, family, tableClass, reserved);
}

}  // namespace ytk
