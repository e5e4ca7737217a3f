// The user-mode hook search in the program's own process: for a system DLL, every named code
// export's first bytes against the DLL's file relocated to the load address, GetProcAddress
// against the export table, and the program's own import slots against the exports; with
// repair, the file's code, the redirected functions and the slots are put back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ytk {

class TPEImageLoader;

// The form a name list takes for the filters: lower-cased and trimmed, followed by ","; a
// blank list stays as it is (and filters nothing).
std::string PrepareExportFilter(const std::string& list);
// The export is examined: its lower-case name followed by "," occurs in a non-blank include
// list (or the list is blank) and not in the exclude list. A plain substring test, so
// "readfile," passes a list that names XReadFile.
bool ExportPasses(const std::string& name, const std::string& include, const std::string& exclude);

// Bytes compared per export.
constexpr uint32_t kUserCodeBytes = 20;
// The log line of a modified function whose 20 live bytes are Live, at LiveAddress; Head opens
// it. ReadCell reads the 8-byte cell of a jump through memory (false when unreadable). Empty
// when the code starts with an FF instruction other than a jump through memory: such code gets
// no line.
std::string DescribeModifiedCode(const uint8_t* live, uint64_t liveAddress, const std::string& head,
                                 const std::function<bool(uint64_t cell, uint64_t* value)>& readCell);
// The patch that sends a redirected function's callers back to its own code: a jump through
// the cell that follows it (FF 25 00000000, Target as 64 bits), which reaches any address.
std::string RedirectPatchBytes(uint64_t target);

#ifdef _WIN32
// Folder: where the DLL's file lies and under which its loaded module is looked up (the search
// passes the system folder).
void CheckDllHooks(const std::string& folder, const std::string& dllName, bool repair,
                   const std::string& includeExports, const std::string& excludeExports);
// The own module's import slots for DllName against ExportImage's exports at DllBase. The
// filter lists come prepared.
void CheckOwnImports(void* ownBase, const std::string& dllName, bool repair, const std::string& excludeExports,
                     const std::string& includeExports, const TPEImageLoader& exportImage, void* dllBase);
#endif

}  // namespace ytk
