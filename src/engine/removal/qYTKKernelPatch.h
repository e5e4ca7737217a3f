// Patching the program's own code, which undoes hooks in its own process.
#pragma once

#include <cstddef>
#include <string>

namespace ytk {

// The callers undo hooks in their own process while nothing else runs that code.

// Windows only. Writes the jump of JumpPatchBytes at Address: 6 bytes within rel32's reach of
// Target, else 14. The caller makes sure that many bytes may be overwritten. True when written.
bool WriteJump(void* address, const void* target);
// Windows only. WriteProcessMemory; when that fails, the system call stub of
// ZwWriteVirtualMemory taken from ntdll.dll on disk, run from a private executable copy, so a
// hook on the loaded ntdll.dll neither sees nor blocks the write. True when either path wrote.
bool HookProofWriteMemory(void* process, void* address, const void* buffer, size_t* bytesWritten, size_t size);
// Windows only. The import slot of Dll!Function (by name, both ignoring case) in a loaded module:
// where the module's code calls through. Null when the module does not import it by name.
void** FindImportSlot(void* module, const std::string& dll, const std::string& function);
// Windows only. Points the slot at Target; Previous, when given, receives what it held.
bool WriteImportSlot(void** slot, const void* target, void** previous);

}  // namespace ytk
