/*
 * Decodes the PPMd blocks of RAR 2.9 byte by byte, predicting each byte from those before it with
 * a tree of contexts that grows as it decodes. Contexts, symbol states and a copy of recent text
 * share one heap and refer to each other by 32-bit offsets, 0 meaning null. Init must succeed
 * before DecodeChar runs. DecodeChar picks a slice of the range for a symbol or an escape, follows
 * suffix links to shorter contexts after escapes, then lets UpdateModel learn the symbol. When
 * memory runs out the model restarts from scratch. Inconsistent data sets bad_ or yields -1 rather
 * than an exception.
 */
#include "archive/RarPpm.h"

#include <algorithm>
#include <cstring>

#include "archive/RarBits.h"

namespace ytk::archive {

namespace {

constexpr uint32_t kUnit = 12;   // bytes of a unit: a context, or two states
constexpr uint32_t kState = 6;   // bytes of a state
constexpr int kIndexes = 38;
// The highest order Init can produce: 32 becomes 16 + (32 - 16) * 3 = 64. It also bounds the list
// of states in CreateSuccessors.
constexpr int kMaxOrder = 64;
constexpr uint32_t kMaxFreq = 124;
constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotBits = kIntBits + kPeriodBits;
constexpr uint32_t kInterval = 1u << kIntBits;
constexpr uint32_t kBinScale = 1u << kTotBits;
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;
// Indexed by the top four bits of a 14-bit binary probability: the surer the context was of its
// symbol, the smaller the escape count it starts with once it gets a second one.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace

void RarPpm::CopyState(uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < kState; ++i) Set8(to + i, Get8(from + i));
}

void RarPpm::SwapStates(uint32_t a, uint32_t b) {
  for (uint32_t i = 0; i < kState; ++i) {
    uint8_t t = Get8(a + i);
    Set8(a + i, Get8(b + i));
    Set8(b + i, t);
  }
}

// ---- Sub-allocator ----

bool RarPpm::StartAllocator(uint32_t megabytes) {
  const uint32_t size = megabytes << 20;
  // One unit in front stands for the null address, one behind ends the last block.
  const uint64_t alloc = uint64_t{size} / kUnit * kUnit + 3 * kUnit;
  // Memory a larger model had is used again: the model reads only what it wrote.
  if (heap_.size() < alloc && !heap_.Allocate(static_cast<size_t>(alloc))) {
    heap_.clear();
    allocatorSize_ = 0;
    return false;
  }
  heapStart_ = kUnit;
  // Offset just past the whole units of the model, leaving room for the unit that InitAllocator
  // zeroes behind hiUnit_.
  heapEnd_ = static_cast<uint32_t>(alloc - 2 * kUnit);
  allocatorSize_ = size;
  return true;
}

// Lays out the heap: text grows up from heapStart_, and seven eighths above it hold units. For 1
// MiB, size2 is 12 * (10922 * 7) = 917448 and size1 is 131128, so units start at offset 131140.
// State arrays are taken upwards from loUnit_ and contexts downwards from hiUnit_ until the two
// meet.
void RarPpm::InitAllocator() {
  std::fill(std::begin(freeList_), std::end(freeList_), 0);
  pText_ = heapStart_;
  const uint32_t size2 = kUnit * (allocatorSize_ / 8 / kUnit * 7);
  const uint32_t size1 = allocatorSize_ - size2;
  loUnit_ = unitsStart_ = heapStart_ + size1;
  fakeUnitsStart_ = heapStart_ + size1;
  hiUnit_ = loUnit_ + size2;
  // Merging free blocks stops at the unit behind the last one.
  for (uint32_t i = 0; i < kUnit; ++i) Set8(hiUnit_ + i, 0);
  glueCount_ = 0;
  // Builds 38 block sizes: 1 to 4 by ones, 6 to 12 by twos, 15 to 24 by threes and 28 to 128 by
  // fours.
  int i = 0, k = 1;
  for (; i < 4; ++i, k += 1) indx2Units_[i] = static_cast<uint8_t>(k);
  for (++k; i < 8; ++i, k += 2) indx2Units_[i] = static_cast<uint8_t>(k);
  for (++k; i < 12; ++i, k += 3) indx2Units_[i] = static_cast<uint8_t>(k);
  for (++k; i < kIndexes; ++i, k += 4) indx2Units_[i] = static_cast<uint8_t>(k);
  // Maps a unit count less one to the smallest size that holds it: 5 units give index 4, a block
  // of 6.
  for (k = 0, i = 0; k < 128; ++k) {
    i += indx2Units_[i] < k + 1;
    units2Indx_[k] = static_cast<uint8_t>(i);
  }
}

// A free block stores the link to the next one in its own first four bytes, so whatever was there
// is lost: callers copy contents out before freeing.
void RarPpm::InsertNode(uint32_t p, int indx) {
  Set32(p, freeList_[indx]);
  freeList_[indx] = p;
}

// The list must not be empty; callers test freeList_ first.
uint32_t RarPpm::RemoveNode(int indx) {
  const uint32_t p = freeList_[indx];
  freeList_[indx] = Get32(p);
  return p;
}

// Keeps the front of the block for the caller and frees the rest. If no size fits the rest
// exactly, it becomes two blocks: cutting 15 units from 28 leaves 13, freed as 12 and 1.
void RarPpm::SplitBlock(uint32_t p, int oldIndx, int newIndx) {
  int diff = indx2Units_[oldIndx] - indx2Units_[newIndx];
  p += kUnit * indx2Units_[newIndx];
  int i = units2Indx_[diff - 1];
  if (indx2Units_[i] != diff) {
    InsertNode(p, --i);
    p += kUnit * indx2Units_[i];
    diff -= indx2Units_[i];
  }
  InsertNode(p, units2Indx_[diff - 1]);
}

// Free blocks as a list of (stamp 0xFFFF, units, next, prev) records; the null unit is its head.
void RarPpm::GlueFreeBlocks() {
  const uint32_t s0 = 0;
  auto next = [&](uint32_t p) { return Get32(p + 4); };
  auto prev = [&](uint32_t p) { return Get32(p + 8); };
  auto setNext = [&](uint32_t p, uint32_t v) { Set32(p + 4, v); };
  auto setPrev = [&](uint32_t p, uint32_t v) { Set32(p + 8, v); };
  auto remove = [&](uint32_t p) {
    setNext(prev(p), next(p));
    setPrev(next(p), prev(p));
  };
  // Zeroes the start of the unused gap, so that a block ending at loUnit_ does not read an old
  // stamp there and merge with the gap.
  if (loUnit_ != hiUnit_) Set8(loUnit_, 0), Set8(loUnit_ + 1, 0);
  setNext(s0, s0);
  setPrev(s0, s0);
  for (int i = 0; i < kIndexes; ++i) {
    while (freeList_[i]) {
      const uint32_t p = RemoveNode(i);
      // Insert after s0.
      setNext(p, next(s0));
      setPrev(p, s0);
      setPrev(next(s0), p);
      setNext(s0, p);
      Set16(p, 0xFFFF);
      Set16(p + 2, indx2Units_[i]);
    }
  }
  for (uint32_t p = next(s0); p != s0 && !bad_; p = next(p)) {
    for (;;) {
      // The block right behind p joins it if it carries the stamp too. The sum must stay below
      // 0x10000 because the unit count is a 16-bit field.
      const uint32_t p1 = p + Get16(p + 2) * kUnit;
      if (Get16(p1) != 0xFFFF || Get16(p + 2) + Get16(p1 + 2) >= 0x10000) break;
      remove(p1);
      Set16(p + 2, Get16(p + 2) + Get16(p1 + 2));
    }
  }
  for (uint32_t p; (p = next(s0)) != s0 && !bad_;) {
    remove(p);
    int sz = Get16(p + 2);
    // Blocks beyond the largest size are cut into pieces of 128 units, leaving 1 to 128.
    for (; sz > 128; sz -= 128, p += 128 * kUnit) InsertNode(p, kIndexes - 1);
    int i = units2Indx_[sz - 1];
    if (indx2Units_[i] != sz) {
      // The tail has 1 to 3 units, and those sizes sit at index units - 1. For 17 units, 15 stay
      // at p and the last 2 go to index 1.
      const int k = sz - indx2Units_[--i];
      InsertNode(p + (sz - k) * kUnit, k - 1);
    }
    InsertNode(p, i);
  }
}

// The slow path once the gap is used up: merge free blocks, then split a larger one, then take
// space from the top of the text area. Returns 0 if all fail. Merging is costly, so it is repeated
// only after 255 requests that found no larger block.
uint32_t RarPpm::AllocUnitsRare(int indx) {
  if (glueCount_ == 0) {
    glueCount_ = 255;
    GlueFreeBlocks();
    if (freeList_[indx]) return RemoveNode(indx);
  }
  int i = indx;
  do {
    if (++i == kIndexes) {
      --glueCount_;
      const uint32_t bytes = kUnit * indx2Units_[indx];
      if (fakeUnitsStart_ - pText_ > bytes) {
        fakeUnitsStart_ -= bytes;
        unitsStart_ -= bytes;
        return unitsStart_;
      }
      return 0;
    }
  } while (!freeList_[i]);
  const uint32_t p = RemoveNode(i);
  SplitBlock(p, i, indx);
  return p;
}

uint32_t RarPpm::AllocUnits(int nu) {
  const int indx = units2Indx_[nu - 1];
  if (freeList_[indx]) return RemoveNode(indx);
  const uint32_t p = loUnit_;
  loUnit_ += kUnit * indx2Units_[indx];
  if (loUnit_ <= hiUnit_) return p;
  // Undo the advance: the gap is too small for this request, though contexts may still use it.
  loUnit_ -= kUnit * indx2Units_[indx];
  return AllocUnitsRare(indx);
}

uint32_t RarPpm::AllocContext() {
  if (hiUnit_ != loUnit_) return hiUnit_ -= kUnit;
  if (freeList_[0]) return RemoveNode(0);
  return AllocUnitsRare(0);
}

// The range check keeps a corrupt offset from reaching memmove; a failure marks the model bad.
void RarPpm::MoveUnits(uint32_t to, uint32_t from, int nu) {
  const uint32_t n = kUnit * static_cast<uint32_t>(nu);
  if (to > heap_.size() || from > heap_.size() || heap_.size() - to < n || heap_.size() - from < n) {
    bad_ = true;
    return;
  }
  std::memmove(&heap_[to], &heap_[from], n);
}

// Makes room for one more unit. The block stays in place if its size already has a spare unit, as
// from 5 to 6. Otherwise it moves, and on a return of 0 the old block is still allocated.
uint32_t RarPpm::ExpandUnits(uint32_t p, int oldNu) {
  const int i0 = units2Indx_[oldNu - 1], i1 = units2Indx_[oldNu];
  if (i0 == i1) return p;
  const uint32_t q = AllocUnits(oldNu + 1);
  if (q) {
    MoveUnits(q, p, oldNu);
    InsertNode(p, i0);
  }
  return q;
}

uint32_t RarPpm::ShrinkUnits(uint32_t p, int oldNu, int newNu) {
  const int i0 = units2Indx_[oldNu - 1], i1 = units2Indx_[newNu - 1];
  if (i0 == i1) return p;
  // Moving into a free block of the exact size avoids splitting; without one, the block is cut
  // where it is.
  if (freeList_[i1]) {
    const uint32_t q = RemoveNode(i1);
    MoveUnits(q, p, newNu);
    InsertNode(p, i0);
    return q;
  }
  SplitBlock(p, i0, i1);
  return p;
}

void RarPpm::FreeUnits(uint32_t p, int nu) { InsertNode(p, units2Indx_[nu - 1]); }

// ---- Model ----

void RarPpm::ClearMask() {
  // A symbol is masked when its charMask_ entry equals escCount_, so 1 over a zeroed table masks
  // none.
  escCount_ = 1;
  std::memset(charMask_, 0, sizeof charMask_);
}

// Resets the tree to one order-0 context holding all 256 byte values with frequency 1; the total
// of 257 leaves 1 for the escape. The two allocations need 129 units, which a fresh heap of even 1
// MiB has.
void RarPpm::RestartModel() {
  std::memset(charMask_, 0, sizeof charMask_);
  InitAllocator();
  initRL_ = -(maxOrder_ < 12 ? maxOrder_ : 12) - 1;
  minContext_ = maxContext_ = AllocContext();
  SetSuffix(minContext_, 0);
  orderFall_ = maxOrder_;
  SetNumStats(minContext_, 256);
  SetSummFreq(minContext_, 257);
  foundState_ = AllocUnits(256 / 2);
  SetStats(minContext_, foundState_);
  runLength_ = initRL_;
  prevSuccess_ = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t s = foundState_ + i * kState;
    Set8(s, static_cast<uint8_t>(i));
    SetFreq(s, 1);
    SetSucc(s, 0);
  }
  // Rows stand for the frequency (i + 1) of a binary context's symbol: the higher it is, the
  // nearer its starting probability lies to kBinScale. The same eight starting values repeat
  // across the 64 columns.
  for (int i = 0; i < 128; ++i)
    for (int k = 0; k < 8; ++k)
      for (int m = 0; m < 64; m += 8) binSumm_[i][k + m] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  for (int i = 0; i < 25; ++i)
    for (int k = 0; k < 16; ++k) see2_[i][k].Init(5 * i + 10);
}

void RarPpm::StartModel(int maxOrder) {
  escCount_ = 1;
  maxOrder_ = maxOrder;
  RestartModel();
  ns2BSIndx_[0] = 0;
  ns2BSIndx_[1] = 2;
  std::memset(ns2BSIndx_ + 2, 4, 9);
  std::memset(ns2BSIndx_ + 11, 6, 256 - 11);
  int i = 0;
  for (; i < 3; ++i) ns2Indx_[i] = static_cast<uint8_t>(i);
  // Groups counts in runs of growing length: 3 alone, then 4 and 5, then 6 to 8. The 22 runs fill
  // the 253 remaining entries exactly, so the last group is 24, the last row of see2_.
  for (int m = i, k = 1, step = 1; i < 256; ++i) {
    ns2Indx_[i] = static_cast<uint8_t>(m);
    if (!--k) {
      k = ++step;
      ++m;
    }
  }
  std::memset(hb2Flag_, 0, 0x40);
  std::memset(hb2Flag_ + 0x40, 0x08, 0x100 - 0x40);
  dummySee2_.shift = kPeriodBits;
  dummySee2_.summ = 0;
  dummySee2_.count = 64;
}

// Replaces a successor that still points into the text by real contexts, one for each order that
// shares it. Skip leaves out foundState_, whose successor the caller sets; p1 is the matching
// state of the suffix context if already known. Returns the longest context, or 0 on failure,
// after which both callers restart the model.
uint32_t RarPpm::CreateSuccessors(bool skip, uint32_t p1) {
  uint32_t pc = minContext_;
  const uint32_t upBranch = Succ(foundState_);
  uint32_t ps[kMaxOrder];
  int n = 0;
  uint32_t p = 0;
  if (!skip) {
    ps[n++] = foundState_;
    if (!Suffix(pc)) goto NoLoop;
  }
  if (p1) {
    p = p1;
    pc = Suffix(pc);
    goto LoopEntry;
  }
  do {
    pc = Suffix(pc);
    if (NumStats(pc) != 1) {
      p = Stats(pc);
      for (uint32_t k = 0; Sym(p) != Sym(foundState_); p += kState)
        if (++k > 256 || bad_) return 0;
    } else {
      p = OneState(pc);
    }
  LoopEntry:
    // A different successor means this shorter context already has a real one, and the new
    // contexts hang below it.
    if (Succ(p) != upBranch) {
      pc = Succ(p);
      break;
    }
    if (n >= kMaxOrder) return 0;
    ps[n++] = p;
  } while (Suffix(pc) && !bad_);
NoLoop:
  if (n == 0) return pc;
  // The text byte at the old successor is the one symbol each new context has seen, and its own
  // successor is the byte after that.
  uint8_t upSym = static_cast<uint8_t>(Get8(upBranch));
  uint32_t upSucc = upBranch + 1;
  uint32_t upFreq;
  if (NumStats(pc) != 1) {
    if (pc <= pText_) return 0;
    p = Stats(pc);
    for (uint32_t k = 0; Sym(p) != upSym; p += kState)
      if (++k > 256 || bad_) return 0;
    // Scales the symbol's weight in the parent to a small starting frequency. With cf 3 and s0 10,
    // 6 <= 10 and 15 > 10 give 2; with cf 10 and s0 4 it is 1 + 31 / 8 = 4.
    const uint32_t cf = Freq(p) - 1;
    const uint32_t s0 = SummFreq(pc) - NumStats(pc) - cf;
    upFreq = 1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0)));
  } else {
    upFreq = Freq(OneState(pc));
  }
  // Works from the shortest context to the longest, as each new one is the suffix of the next.
  do {
    const uint32_t c = AllocContext();
    if (!c) return 0;
    SetNumStats(c, 1);
    const uint32_t one = OneState(c);
    Set8(one, upSym);
    SetFreq(one, upFreq);
    SetSucc(one, upSucc);
    SetSuffix(c, pc);
    SetSucc(ps[--n], c);
    pc = c;
  } while (n > 0);
  return pc;
}

// Learns the symbol in foundState_: strengthens it in the suffix context, adds it to each context
// that escaped, and moves on to the next context. The symbol and frequency are read first because
// later steps can move or overwrite the state.
void RarPpm::UpdateModel() {
  const uint32_t fsSym = Sym(foundState_), fsFreq = Freq(foundState_);
  uint32_t fsSucc = Succ(foundState_);
  uint32_t p = 0, pc = 0;
  if (fsFreq < kMaxFreq / 4 && (pc = Suffix(minContext_)) != 0) {
    if (NumStats(pc) != 1) {
      if (Sym(p = Stats(pc)) != fsSym) {
        uint32_t k = 0;
        do {
          p += kState;
          if (++k > 256 || bad_) {
            bad_ = true;
            return;
          }
        } while (Sym(p) != fsSym);
        // One swap with the state before it keeps frequent symbols near the front, where the
        // search finds them sooner.
        if (Freq(p) >= Freq(p - kState)) {
          SwapStates(p, p - kState);
          p -= kState;
        }
      }
      if (Freq(p) < kMaxFreq - 9) {
        SetFreq(p, Freq(p) + 2);
        SetSummFreq(pc, SummFreq(pc) + 2);
      }
    } else {
      p = OneState(pc);
      SetFreq(p, Freq(p) + (Freq(p) < 32));
    }
  }
  // Already at the highest order: no context escaped, so only the successor has to be built.
  if (!orderFall_) {
    minContext_ = maxContext_ = CreateSuccessors(true, p);
    SetSucc(foundState_, minContext_);
    if (!minContext_) goto Restart;
    return;
  }
  Set8(pText_++, static_cast<uint8_t>(fsSym));
  {
    // Until a context exists, a successor is the address of the text byte that will follow. Units
    // lie above the text, so comparing with pText_ tells the two kinds apart.
    uint32_t successor = pText_;
    if (pText_ >= fakeUnitsStart_) goto Restart;
    if (fsSucc) {
      if (fsSucc <= pText_ && (fsSucc = CreateSuccessors(false, p)) == 0) goto Restart;
      // Back at full order, the new states can point at the real context; the byte just stored is
      // then dropped if any states will be added.
      if (!--orderFall_) {
        successor = fsSucc;
        pText_ -= (maxContext_ != minContext_);
      }
    } else {
      SetSucc(foundState_, successor);
      fsSucc = minContext_;
    }
    const uint32_t ns = NumStats(minContext_);
    const uint32_t s0 = SummFreq(minContext_) - ns - (fsFreq - 1);
    // Contexts from maxContext_ down to minContext_, not included, lacked the symbol and escaped,
    // so each gets a new state for it.
    for (pc = maxContext_; pc != minContext_ && !bad_; pc = Suffix(pc)) {
      uint32_t ns1 = NumStats(pc);
      if (ns1 != 1) {
        // Two states fill a unit, so an even count has no free slot: 4 states occupy 2 units and
        // the fifth needs a third.
        if ((ns1 & 1) == 0) {
          const uint32_t st = ExpandUnits(Stats(pc), static_cast<int>(ns1 >> 1));
          SetStats(pc, st);
          if (!st) goto Restart;
        }
        SetSummFreq(pc, SummFreq(pc) + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (SummFreq(pc) <= 8 * ns1)));
      } else {
        // A binary context keeps its only state inside itself; a second symbol moves it out to an
        // array. Its frequency doubles if below 30 and becomes 120 otherwise.
        const uint32_t st = AllocUnits(1);
        if (!st) goto Restart;
        CopyState(st, OneState(pc));
        SetStats(pc, st);
        if (Freq(st) < kMaxFreq / 4 - 1) SetFreq(st, Freq(st) * 2);
        else SetFreq(st, kMaxFreq - 4);
        SetSummFreq(pc, Freq(st) + initEsc_ + (ns > 3));
      }
      // The new symbol's frequency follows its share in minContext_. With fsFreq 2, a sum of 10
      // here and s0 15, cf is 4 * 16 = 64 and sf 25: 64 is below 150 and above 25 but not 100,
      // giving 2.
      uint32_t cf = 2 * fsFreq * (SummFreq(pc) + 6);
      const uint32_t sf = s0 + SummFreq(pc);
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        SetSummFreq(pc, SummFreq(pc) + 3);
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        SetSummFreq(pc, SummFreq(pc) + cf);
      }
      const uint32_t np = Stats(pc) + ns1 * kState;
      SetSucc(np, successor);
      Set8(np, static_cast<uint8_t>(fsSym));
      SetFreq(np, cf);
      SetNumStats(pc, ++ns1);
    }
    maxContext_ = minContext_ = fsSucc;
    return;
  }
Restart:
  RestartModel();
  // Zero tells DecodeChar to clear the mask before the next symbol.
  escCount_ = 0;
}

// Halves the frequencies when one passes kMaxFreq. The found state goes to the front first, and
// the rest are kept in descending order by insertion; tmp[1] is the frequency byte.
void RarPpm::Rescale(uint32_t ctx) {
  const uint32_t oldNs = NumStats(ctx);
  int i = static_cast<int>(oldNs) - 1;
  const uint32_t stats = Stats(ctx);
  uint32_t p = foundState_;
  for (uint32_t k = 0; p != stats; p -= kState) {
    if (++k > 256 || bad_) {
      bad_ = true;
      return;
    }
    SwapStates(p, p - kState);
  }
  SetFreq(stats, Freq(stats) + 4);
  SetSummFreq(ctx, SummFreq(ctx) + 4);
  int escFreq = static_cast<int>(SummFreq(ctx)) - static_cast<int>(Freq(p));
  // Rounds up unless at the highest order. There a frequency of 1 becomes 0 and the state is
  // dropped; elsewhere it stays 1.
  const uint32_t adder = orderFall_ != 0;
  SetFreq(p, (Freq(p) + adder) >> 1);
  uint32_t summ = Freq(p);
  do {
    p += kState;
    escFreq -= static_cast<int>(Freq(p));
    SetFreq(p, (Freq(p) + adder) >> 1);
    summ += Freq(p);
    if (Freq(p) > Freq(p - kState)) {
      uint8_t tmp[kState];
      for (uint32_t b = 0; b < kState; ++b) tmp[b] = static_cast<uint8_t>(Get8(p + b));
      uint32_t p1 = p;
      do {
        CopyState(p1, p1 - kState);
        p1 -= kState;
      } while (p1 != stats && tmp[1] > Freq(p1 - kState) && !bad_);
      for (uint32_t b = 0; b < kState; ++b) Set8(p1 + b, tmp[b]);
    }
  } while (--i > 0 && !bad_);
  SetSummFreq(ctx, summ);
  if (Freq(p) == 0) {
    i = 0;
    do {
      ++i;
      p -= kState;
    } while (Freq(p) == 0 && p > stats);
    // Each dropped symbol adds one to the escape share, as it will now have to be coded by an
    // escape.
    escFreq += i;
    const uint32_t ns = NumStats(ctx) - static_cast<uint32_t>(i);
    SetNumStats(ctx, ns);
    if (ns == 1) {
      // The last state is copied out before its block is freed, since freeing overwrites the first
      // bytes, and then moves into the context itself.
      uint8_t tmp[kState];
      for (uint32_t b = 0; b < kState; ++b) tmp[b] = static_cast<uint8_t>(Get8(stats + b));
      do {
        tmp[1] = static_cast<uint8_t>(tmp[1] - (tmp[1] >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      FreeUnits(stats, static_cast<int>((oldNs + 1) >> 1));
      foundState_ = OneState(ctx);
      for (uint32_t b = 0; b < kState; ++b) Set8(foundState_ + b, tmp[b]);
      return;
    }
  }
  // Halves the escape share, rounding up: 7 becomes 4.
  escFreq -= escFreq >> 1;
  SetSummFreq(ctx, SummFreq(ctx) + static_cast<uint32_t>(escFreq));
  const int n0 = static_cast<int>((oldNs + 1) >> 1), n1 = static_cast<int>((NumStats(ctx) + 1) >> 1);
  if (n0 != n1) SetStats(ctx, ShrinkUnits(stats, n0, n1));
  foundState_ = Stats(ctx);
}

void RarPpm::Update1(uint32_t ctx, uint32_t p) {
  foundState_ = p;
  SetFreq(p, Freq(p) + 4);
  SetSummFreq(ctx, SummFreq(ctx) + 4);
  // Needs a state before p, so DecodeSymbol1 handles the first one itself. A state that is not
  // swapped is no more frequent than its neighbour, so the limit is tested only after a swap.
  if (Freq(p) > Freq(p - kState)) {
    SwapStates(p, p - kState);
    foundState_ = p -= kState;
    if (Freq(p) > kMaxFreq) Rescale(ctx);
  }
}

void RarPpm::Update2(uint32_t ctx, uint32_t p) {
  foundState_ = p;
  SetFreq(p, Freq(p) + 4);
  SetSummFreq(ctx, SummFreq(ctx) + 4);
  if (Freq(p) > kMaxFreq) Rescale(ctx);
  // Changing the stamp unmasks all symbols at once without touching the table.
  ++escCount_;
  runLength_ = initRL_;
}

// Decodes in a context of several symbols that no escape has masked yet. An escape leaves
// foundState_ 0 and returns true; false means damaged data.
bool RarPpm::DecodeSymbol1(uint32_t ctx) {
  scale_ = SummFreq(ctx);
  uint32_t p = Stats(ctx);
  const uint32_t count = CurrentCount();
  if (count >= scale_) return false;
  uint32_t hiCnt = Freq(p);
  if (count < hiCnt) {
    // The slice must use the frequency from before the update, so it is saved ahead of the
    // increase.
    highCount_ = hiCnt;
    prevSuccess_ = 2 * hiCnt > scale_;
    runLength_ += prevSuccess_;
    foundState_ = p;
    SetFreq(p, hiCnt += 4);
    SetSummFreq(ctx, SummFreq(ctx) + 4);
    if (hiCnt > kMaxFreq) Rescale(ctx);
    lowCount_ = 0;
    return true;
  }
  if (!foundState_) return false;
  prevSuccess_ = 0;
  int i = static_cast<int>(NumStats(ctx)) - 1;
  while ((hiCnt += Freq(p += kState)) <= count) {
    if (--i <= 0 || bad_) {
      // Reads the previous symbol through foundState_, so it must come before that is cleared.
      hiBitsFlag_ = hb2Flag_[Sym(foundState_)];
      lowCount_ = hiCnt;
      charMask_[Sym(p)] = escCount_;
      numMasked_ = static_cast<int>(NumStats(ctx));
      i = numMasked_ - 1;
      foundState_ = 0;
      do {
        p -= kState;
        charMask_[Sym(p)] = escCount_;
      } while (--i > 0);
      highCount_ = scale_;
      return true;
    }
  }
  lowCount_ = (highCount_ = hiCnt) - Freq(p);
  Update1(ctx, p);
  return true;
}

void RarPpm::DecodeBinSymbol(uint32_t ctx) {
  const uint32_t rs = OneState(ctx);
  hiBitsFlag_ = hb2Flag_[Sym(foundState_)];
  const uint32_t f = Freq(rs);
  // The column adds 0 or 1, 0 to 6, 8, 16 and 32, which never overlap and reach at most 63. Bit 32
  // comes from the sign of runLength_.
  uint16_t& bs = binSumm_[(f - 1) & 127][(prevSuccess_ + ns2BSIndx_[(NumStats(Suffix(ctx)) - 1) & 255] + hiBitsFlag_ +
                                         2 * hb2Flag_[Sym(rs)] + ((runLength_ >> 26) & 0x20)) & 63];
  if (CurrentShiftCount(kTotBits) < bs) {
    foundState_ = rs;
    SetFreq(rs, f + (f < 128));
    lowCount_ = 0;
    highCount_ = bs;
    // Moves the probability about 1/128 of the way to certainty: 8192 becomes 8192 + 128 - 64 =
    // 8256. An escape would make it 8128.
    bs = static_cast<uint16_t>(bs + kInterval - ((bs + 32) >> 7));
    prevSuccess_ = 1;
    ++runLength_;
  } else {
    lowCount_ = bs;
    bs = static_cast<uint16_t>(bs - ((bs + 32) >> 7));
    highCount_ = kBinScale;
    initEsc_ = kExpEscape[bs >> 10];
    numMasked_ = 1;
    charMask_[Sym(rs)] = escCount_;
    prevSuccess_ = 0;
    foundState_ = 0;
  }
}

RarPpm::See2* RarPpm::MakeEscFreq2(uint32_t ctx, uint32_t diff) {
  const uint32_t ns = NumStats(ctx);
  // A context with all 256 symbols takes the fixed estimate below, and its suffix is not read.
  if (ns != 256) {
    const uint32_t idx = ns2Indx_[(diff - 1) & 255];
    const int more = static_cast<int>(NumStats(Suffix(ctx))) - static_cast<int>(ns);
    // Three yes-or-no tests give 1, 2 and 4 and hiBitsFlag_ gives 8, so the columns run from 0 to
    // 15.
    const uint32_t k = (static_cast<int>(diff) < more) + 2 * (SummFreq(ctx) < 11 * ns) +
                       4 * (static_cast<uint32_t>(numMasked_) > diff) + hiBitsFlag_;
    See2* s = &see2_[std::min<uint32_t>(idx, 24)][k & 15];
    scale_ = s->Mean();
    return s;
  }
  scale_ = 1;
  return &dummySee2_;
}

// Decodes after an escape, counting only symbols not yet masked, since the longer contexts have
// ruled out the others. scale_ starts as the escape estimate and the frequencies are added to it.
bool RarPpm::DecodeSymbol2(uint32_t ctx) {
  const uint32_t ns = NumStats(ctx);
  if (ns <= static_cast<uint32_t>(numMasked_) || ns > 256) return false;
  uint32_t i = ns - static_cast<uint32_t>(numMasked_);
  See2* see = MakeEscFreq2(ctx, i);
  uint32_t ps[256];
  uint32_t n = 0, hiCnt = 0;
  uint32_t p = Stats(ctx) - kState;
  const uint32_t end = Stats(ctx) + ns * kState;
  do {
    do {
      p += kState;
      if (p >= end || bad_) return false;
    } while (charMask_[Sym(p)] == escCount_);
    hiCnt += Freq(p);
    if (n >= 256) return false;
    ps[n++] = p;
  } while (--i);
  scale_ += hiCnt;
  const uint32_t count = CurrentCount();
  if (count >= scale_) return false;
  uint32_t k = 0;
  p = ps[0];
  if (count < hiCnt) {
    hiCnt = 0;
    while ((hiCnt += Freq(p)) <= count) {
      if (++k >= n) return false;
      p = ps[k];
    }
    lowCount_ = (highCount_ = hiCnt) - Freq(p);
    see->Update();
    Update2(ctx, p);
  } else {
    lowCount_ = hiCnt;
    highCount_ = scale_;
    for (k = 0; k < n; ++k) charMask_[Sym(ps[k])] = escCount_;
    // An escape raises this estimate, so later escapes in similar contexts are expected more.
    see->summ = static_cast<uint16_t>(see->summ + scale_);
    numMasked_ = static_cast<int>(ns);
  }
  return true;
}

// ---- Range decoder ----

void RarPpm::InitCoder() {
  low_ = code_ = 0;
  range_ = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | in_->Get(8);
}

// Shifts in bytes while the top bytes of low_ and low_ + range_ agree. If they differ and the
// range is below 0x8000, it is cut at the next 0x8000 boundary: low_ 0x12FFFF00 with range_ 0x200
// gets 0x100, and after one shift 0x10000 is wide enough.
void RarPpm::Normalize() {
  for (;;) {
    if ((low_ ^ (low_ + range_)) >= kTop) {
      if (range_ >= kBot) return;
      range_ = (0u - low_) & (kBot - 1);
    }
    code_ = (code_ << 8) | in_->Get(8);
    range_ <<= 8;
    low_ <<= 8;
  }
}

// Reads a block's header in fixed order: flags, memory size if resetting, escape character if
// present, then four coder bytes. Without a reset the block continues the existing model, so one
// must exist and bad_ still counts. The escape character stays as it was if none is sent.
Status RarPpm::Init(RarBits& b, int* escChar) {
  in_ = &b;
  const uint32_t flags = b.Get(8);
  const bool reset = (flags & 0x20) != 0;
  uint32_t megabytes = 0;
  if (reset) megabytes = b.Get(8) + 1;
  else if (heap_.empty() || !minContext_) return Status::kCorrupt;
  if (flags & 0x40) *escChar = static_cast<int>(b.Get(8));
  InitCoder();
  if (reset) {
    int order = static_cast<int>(flags & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      heap_.clear();
      minContext_ = 0;
      return Status::kCorrupt;
    }
    if (!StartAllocator(megabytes)) {
      // A null context makes later blocks that do not reset fail too.
      minContext_ = 0;
      return Status::kNoMemory;
    }
    bad_ = false;
    StartModel(order);
  }
  if (b.Overrun()) return Status::kTruncated;
  return minContext_ && !bad_ ? Status::kOk : Status::kCorrupt;
}

// Returns the next byte, or -1 on damaged data.
int RarPpm::DecodeChar() {
  if (bad_ || !ContextOk(minContext_)) return -1;
  if (NumStats(minContext_) != 1) {
    const uint32_t st = Stats(minContext_);
    if (st <= pText_ || st > heapEnd_) return -1;
    if (!DecodeSymbol1(minContext_)) return -1;
  } else {
    DecodeBinSymbol(minContext_);
  }
  Decode();
  while (!foundState_) {
    Normalize();
    uint32_t k = 0;
    // A suffix context holds the symbols of the longer one, so an equal count offers nothing new
    // and is passed over. The limit ends the walk if damaged links form a loop.
    do {
      ++orderFall_;
      minContext_ = Suffix(minContext_);
      if (!ContextOk(minContext_) || ++k > 1024 || bad_) return -1;
    } while (NumStats(minContext_) == static_cast<uint32_t>(numMasked_));
    if (!DecodeSymbol2(minContext_)) return -1;
    Decode();
  }
  // Taken before the update, which may restart the model and wipe the state.
  const int symbol = static_cast<int>(Sym(foundState_));
  // At full order with a real successor context, the model needs no growth and moves straight
  // there.
  if (!orderFall_ && Succ(foundState_) > pText_) {
    minContext_ = maxContext_ = Succ(foundState_);
  } else {
    UpdateModel();
    if (escCount_ == 0) ClearMask();
  }
  Normalize();
  return bad_ ? -1 : symbol;
}

}  // namespace ytk::archive
