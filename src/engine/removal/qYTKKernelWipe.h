// The secure wipe of a file by a command of steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files/qFileIdentity.h"
#include "engine/qRemovalSettings.h"

namespace ytk {

// The command as run: upper case, without blanks.
std::string CleanWipeCommand(const std::string& command);
// The bytes of a "B(" list: hexadecimal items separated by commas, each giving its low byte,
// a non-hexadecimal item 0x00. An empty list gives no byte.
std::string WipePatternBytes(const std::string& list);
// The pattern repeated as many whole times as fit 2048 bytes; a pattern longer than that cut to
// 2048, so that every pass ends.
std::string WipePatternBlock(const std::string& pattern);
// The cluster size the "A" and "Z" steps use: below 512 (or unknown, 0) 1024, above 51200 51200.
uint32_t ClampWipeCluster(uint64_t bytes);
// The size after "A" (grow to the cluster's end, a whole cluster more when on a boundary) and
// the size and write position of "Z" (zeros from the last byte to one short of the boundary).
uint64_t WipeGrowSize(uint64_t size, uint32_t cluster);
void WipeZeroTail(uint64_t size, uint32_t cluster, uint64_t* position, uint64_t* count);
// A random name for "Y": letters "A" to "W", as many as CurrentName has characters (at least
// 30), then "." and three letters. Next draws an index below its argument.
std::string WipeRandomName(size_t currentNameLength, uint32_t (*next)(uint32_t bound));

// Windows only. Destroys the file step by step as the command prescribes (letters 0 1 5 6 R B N
// K A Z C T F D X E P S Y, others skipped); an empty command is ForceDeleteFile. False when an
// "E" step finds the file gone or a "B" list is malformed, else true. A reparse point or a file
// with more than one hard link is never overwritten: only its name is deleted.
// Every step acts on the object that was at the name when the wipe began (Found, when known:
// the one the scan read), reached without a link: otherwise one line, and False.
bool DeleteFileSecure(TRemovalSettings& settings, const std::string& fileName, const std::string& command,
                      const TFileIdentity* found = nullptr);

}  // namespace ytk
