// The IP Helper library, bound at run time on first use: the three generations of its TCP and
// UDP table functions, each absent where the system lacks it. Freed at program end.
#pragma once

#include <windows.h>

namespace ytk {

// True when the library is loaded (loaded on the first call only).
bool LoadIPHelper();
// LoadIPHelper and both AllocateAndGet...ExTableFromStack functions present.
bool HasStackExTables();
// LoadIPHelper and both GetExtended...Table functions present.
bool HasExtendedTables();

// The functions with their own arguments and results. Each answers ERROR_NOT_SUPPORTED (50)
// without calling when its generation is not available.
DWORD GetTcpTable(PVOID table, PDWORD size, BOOL order);
DWORD GetUdpTable(PVOID table, PDWORD size, BOOL order);
DWORD AllocateAndGetTcpExTableFromStack(PVOID* table, BOOL order, HANDLE heap, DWORD flags, DWORD family);
DWORD AllocateAndGetUdpExTableFromStack(PVOID* table, BOOL order, HANDLE heap, DWORD flags, DWORD family);
DWORD GetExtendedTcpTable(PVOID table, PDWORD size, BOOL order, ULONG family, int tableClass, ULONG reserved);
DWORD GetExtendedUdpTable(PVOID table, PDWORD size, BOOL order, ULONG family, int tableClass, ULONG reserved);

}  // namespace ytk
