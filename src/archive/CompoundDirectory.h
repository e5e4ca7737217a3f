// The directory of a compound document (the structured-storage file of Office documents and
// installer databases) read from its own bytes: how many streams and storages its tree holds.
// The storage layer that lists a document walks the same tree by name order, so a tree whose
// names are out of that order hides entries from it; this count does not depend on the order.
#pragma once

#include <cstdint>

#include "archive/ArcCommon.h"
#include "core/runtime/ByteView.h"

namespace ytk::archive {

struct CompoundDirectoryCount {
  uint64_t streams = 0;
  uint64_t storages = 0;  // the root's own entry not counted
};

// Follows the header's table of FAT sectors and the directory's sector chain, then the tree
// from the root entry by its child and sibling links, each entry once. kOk with the counts;
// kNotFormat without the signature; kCorrupt when the header, the FAT or the directory chain
// cannot be read as the format states them (a chain that loops, a sector past the end).
Status CountCompoundDirectory(ByteView file, CompoundDirectoryCount* count);

}  // namespace ytk::archive
