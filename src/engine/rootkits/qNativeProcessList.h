// Process lists obtained below the ordinary enumeration, for the hidden-process searches: the
// system's process information (class 5) through the loaded ntdll.dll and through a system call
// of our own, and the processes that own handles (class 16) or top-level windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

// One line of a process list: its text (a name or a path) and the process identifier.
struct TNativeProcess {
  std::string Text;
  uint32_t Pid = 0;
};
using TNativeProcessList = std::vector<TNativeProcess>;

// Index of the line with the identifier; -1 when none.
int FindNativePid(const TNativeProcessList& list, uint32_t pid);

// The records of a class 5 buffer in the 64-bit layout (SYSTEM_PROCESS_INFORMATION). Image-name
// pointers are addresses inside the buffer, which lay at BufferAddress when the system filled it.
// The records without an image name (the idle process) are left out. False when the chain leaves
// the buffer or loops; the records read before stay.
bool ParseProcessInformation(ByteView buffer, uint64_t bufferAddress, TNativeProcessList& out);
// The owning process of every entry of a class 16 buffer in the 64-bit layout
// (SYSTEM_HANDLE_INFORMATION: a count, then 24-byte entries). False when the count does not fit.
bool ParseHandleOwners(ByteView buffer, std::vector<uint32_t>& pids);

// The test for one owner of a handle or window: nothing when it is one of the first ten
// identifiers, in the reference list or already listed; else it is added with the path of its
// first module in lower case (FirstModule, empty when it has none), or its image path.
using TPidText = std::function<std::string(uint32_t pid)>;
void AddHiddenCandidate(uint32_t pid, const TNativeProcessList& reference, const TPidText& firstModule,
                        const TPidText& imagePath, TNativeProcessList& list);

// A second look at the candidates: one that the process list holds now (it started after the
// first read) or that no longer runs (its handles or windows outlived it) hides nothing.
void DropPassingCandidates(TNativeProcessList& list, const TNativeProcessList& referenceNow,
                           const std::function<bool(uint32_t pid)>& running);

// The system-call number of a stub of the known Windows x64 forms (mov r10, rcx; mov eax, N;
// [test byte [7FFE0308h], 1; jne +3;] syscall; ret [; int 2Eh; ret]); false for any other
// code, such as Wine's, whose stubs reach the system another way.
bool ParseSyscallStub(ByteView code, uint32_t* number);

#ifdef _WIN32
// Through ZwQuerySystemInformation of the loaded ntdll.dll. Each line's text is the image name,
// or the full image path when it can be read.
bool GetNativeProcessList(TNativeProcessList& list);
// The same query by a system call of our own, whose number comes from the stub in ntdll.dll on
// disk: hooks in the loaded ntdll.dll cannot change the answer. False where the stub is of no
// known form; nothing read from disk is ever run.
bool GetNativeProcessListUnhooked(TNativeProcessList& list);
// Processes above identifier 10 that own a handle or a top-level window and are missing from
// the unhooked list (the native list where that cannot be had): their first module's path in
// lower case, else their image path ("?" when unreadable). True when the handle table was read.
bool SearchHiddenProcesses(TNativeProcessList& list);
#endif

}  // namespace ytk
