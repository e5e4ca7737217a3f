// The window limit of the RAR decoder, which the window enforces and the library's callers
// check an entry against before decoding it.
#pragma once

#include <cstdint>

namespace ytk::archive {

// The largest window allocated. The window is never larger than the data that can refer back
// into it (the solid stream up to the item's end), so only items or solid streams beyond this
// meet the limit: a scan's byte budget is 400 MB, and a window beyond it would be decoded for
// nothing the scan can read.
constexpr uint64_t kMaxRarWindowBytes = 512ull << 20;

}  // namespace ytk::archive
