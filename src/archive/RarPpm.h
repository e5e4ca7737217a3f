// PPMd variant H as RAR 2.9 uses it for its text blocks: the order-N context model with its
// sub-allocator of 12-byte units (its memory use decides when the model restarts, so the
// layout is kept exactly), and RAR's range decoder. Every address the model follows is checked
// against its heap; a damaged stream ends decoding.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "archive/ArcCommon.h"

namespace ytk::archive {

class RarBits;

class RarPpm {
 public:
  // The block header after the PPM flag: order, memory and the escape byte. kCorrupt when no
  // model can be started or continued.
  Status Init(RarBits& b, int* escChar);
  // The next byte, or -1 when the stream is damaged.
  int DecodeChar();
  bool Ready() const { return minContext_ != 0; }
  // Drops the model (a block that does not restart it then fails) but keeps its memory.
  void Forget() { minContext_ = 0; }
  // A solid continuation reads on from the next item's data.
  void SetInput(RarBits* b) { in_ = b; }

  // Model memory the stream may ask for: its byte holds megabytes minus one.
  static constexpr uint32_t kMaxMemoryMb = 256;

 private:
  struct See2 {
    uint16_t summ = 0;
    uint8_t shift = 0;
    uint8_t count = 0;
    void Init(int v) {
      shift = 7 - 4;
      summ = static_cast<uint16_t>(v << shift);
      count = 4;
    }
    uint32_t Mean() {
      uint32_t r = summ >> shift;
      summ = static_cast<uint16_t>(summ - r);
      return r + (r == 0);
    }
    void Update() {
      if (shift < 7 && --count == 0) {
        summ = static_cast<uint16_t>(summ + summ);
        count = static_cast<uint8_t>(3 << shift++);
      }
    }
  };

  // Heap access, checked.
  uint8_t Get8(uint32_t a) const { return a < heap_.size() ? heap_[a] : (bad_ = true, 0); }
  void Set8(uint32_t a, uint8_t v) {
    if (a < heap_.size()) heap_[a] = v;
    else bad_ = true;
  }
  uint16_t Get16(uint32_t a) const { return static_cast<uint16_t>(Get8(a) | (Get8(a + 1) << 8)); }
  void Set16(uint32_t a, uint32_t v) {
    Set8(a, static_cast<uint8_t>(v));
    Set8(a + 1, static_cast<uint8_t>(v >> 8));
  }
  uint32_t Get32(uint32_t a) const {
    if (a > heap_.size() || heap_.size() - a < 4) {
      bad_ = true;
      return 0;
    }
    const uint8_t* p = &heap_[a];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  void Set32(uint32_t a, uint32_t v) {
    Set16(a, v & 0xFFFF);
    Set16(a + 2, v >> 16);
  }
  // Contexts: NumStats, SummFreq (or OneState from offset 2), Stats, Suffix.
  uint32_t NumStats(uint32_t c) const { return Get16(c); }
  void SetNumStats(uint32_t c, uint32_t v) { Set16(c, v); }
  uint32_t SummFreq(uint32_t c) const { return Get16(c + 2); }
  void SetSummFreq(uint32_t c, uint32_t v) { Set16(c + 2, v); }
  uint32_t Stats(uint32_t c) const { return Get32(c + 4); }
  void SetStats(uint32_t c, uint32_t v) { Set32(c + 4, v); }
  uint32_t Suffix(uint32_t c) const { return Get32(c + 8); }
  void SetSuffix(uint32_t c, uint32_t v) { Set32(c + 8, v); }
  static uint32_t OneState(uint32_t c) { return c + 2; }
  // States: Symbol, Freq, Successor.
  uint32_t Sym(uint32_t s) const { return Get8(s); }
  uint32_t Freq(uint32_t s) const { return Get8(s + 1); }
  void SetFreq(uint32_t s, uint32_t v) { Set8(s + 1, static_cast<uint8_t>(v)); }
  uint32_t Succ(uint32_t s) const { return Get32(s + 2); }
  void SetSucc(uint32_t s, uint32_t v) { Set32(s + 2, v); }
  void CopyState(uint32_t to, uint32_t from);
  void SwapStates(uint32_t a, uint32_t b);

  // Sub-allocator.
  bool StartAllocator(uint32_t megabytes);
  void InitAllocator();
  void InsertNode(uint32_t p, int indx);
  uint32_t RemoveNode(int indx);
  void SplitBlock(uint32_t p, int oldIndx, int newIndx);
  void GlueFreeBlocks();
  uint32_t AllocUnitsRare(int indx);
  uint32_t AllocUnits(int nu);
  uint32_t AllocContext();
  uint32_t ExpandUnits(uint32_t p, int oldNu);
  uint32_t ShrinkUnits(uint32_t p, int oldNu, int newNu);
  void FreeUnits(uint32_t p, int nu);
  void MoveUnits(uint32_t to, uint32_t from, int nu);

  // Model.
  void RestartModel();
  void StartModel(int maxOrder);
  void ClearMask();
  uint32_t CreateSuccessors(bool skip, uint32_t p1);
  void UpdateModel();
  void Rescale(uint32_t ctx);
  bool DecodeSymbol1(uint32_t ctx);
  void DecodeBinSymbol(uint32_t ctx);
  bool DecodeSymbol2(uint32_t ctx);
  void Update1(uint32_t ctx, uint32_t p);
  void Update2(uint32_t ctx, uint32_t p);
  See2* MakeEscFreq2(uint32_t ctx, uint32_t diff);
  bool ContextOk(uint32_t c) const { return c > pText_ && c <= heapEnd_; }

  // Range decoder.
  void InitCoder();
  uint32_t CurrentCount() { return (code_ - low_) / (range_ /= scale_); }
  uint32_t CurrentShiftCount(int shift) { return (code_ - low_) / (range_ >>= shift); }
  void Decode() {
    low_ += range_ * lowCount_;
    range_ *= highCount_ - lowCount_;
  }
  void Normalize();

  RarBits* in_ = nullptr;
  // Zeroed memory from the system, so pages the model never reaches are never touched.
  class Heap {
   public:
    bool Allocate(size_t n) {
      p_.reset(static_cast<uint8_t*>(std::calloc(n, 1)));
      n_ = p_ ? n : 0;
      return p_ != nullptr;
    }
    void clear() {
      p_.reset();
      n_ = 0;
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    uint8_t& operator[](size_t i) { return p_.get()[i]; }
    const uint8_t& operator[](size_t i) const { return p_.get()[i]; }

   private:
    struct Free {
      void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> p_;
    size_t n_ = 0;
  };
  Heap heap_;
  mutable bool bad_ = false;
  uint32_t allocatorSize_ = 0;
  uint32_t heapStart_ = 0, heapEnd_ = 0, pText_ = 0, unitsStart_ = 0, loUnit_ = 0, hiUnit_ = 0, fakeUnitsStart_ = 0;
  uint32_t freeList_[38] = {};
  uint8_t indx2Units_[38] = {};
  uint8_t units2Indx_[128] = {};
  int glueCount_ = 0;

  uint32_t minContext_ = 0, maxContext_ = 0, foundState_ = 0;
  int numMasked_ = 0, initEsc_ = 0, orderFall_ = 0, maxOrder_ = 0, runLength_ = 0, initRL_ = 0;
  uint8_t charMask_[256] = {};
  uint8_t ns2Indx_[256] = {}, ns2BSIndx_[256] = {}, hb2Flag_[256] = {};
  uint8_t escCount_ = 0, prevSuccess_ = 0, hiBitsFlag_ = 0;
  uint16_t binSumm_[128][64] = {};
  See2 see2_[25][16];
  See2 dummySee2_;

  uint32_t low_ = 0, code_ = 0, range_ = 0;
  uint32_t lowCount_ = 0, highCount_ = 0, scale_ = 0;
};

}  // namespace ytk::archive
