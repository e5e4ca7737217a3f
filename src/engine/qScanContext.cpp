// The unpacking budget of one top-level file.
#include "engine/qScanContext.h"

#include <chrono>
#include <utility>

namespace ytk {

uint64_t SteadyMilliseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

TScanContext::TScanContext(const TUnpackLimits& limits, std::string topFile, TUnpackClock clock, TLogSink log)
    : limits_(limits), topFile_(std::move(topFile)), clock_(clock ? clock : SteadyMilliseconds), log_(std::move(log)) {
  deadline_ = clock_() + uint64_t{limits_.MaxSeconds} * 1000;
}

bool TScanContext::Admit(uint64_t statedBytes) {
  if (Stopped()) return false;
  if (items_ >= limits_.MaxItems) {
    Stop(TScanLimit::kItems);
  } else if (bytes_ > limits_.MaxExtractedBytes || statedBytes > limits_.MaxExtractedBytes - bytes_) {
    Stop(TScanLimit::kBytes);
  } else if (clock_() >= deadline_) {
    Stop(TScanLimit::kTime);
  } else {
    ++items_;
    return true;
  }
  return false;
}

uint64_t TScanContext::RoomBytes() const {
  return bytes_ < limits_.MaxExtractedBytes ? limits_.MaxExtractedBytes - bytes_ : 0;
}

void TScanContext::Wrote(uint64_t bytes) { bytes_ += bytes; }

void TScanContext::Overflowed() {
  if (!Stopped()) Stop(TScanLimit::kBytes);
}

bool TScanContext::AdmitDepth(uint64_t itemChainElements) {
  if (itemChainElements <= limits_.MaxChainElements) return true;
  if (!depthLogged_ && log_) {
    log_(topFile_ + " $YTK4112 " + std::to_string(limits_.MaxChainElements) + " $YTK4113", 2);
  }
  depthLogged_ = true;
  return false;
}

void TScanContext::LeftOut(const std::string& line) {
  if (log_) log_(line, leftOut_ ? 10 : 2);
  leftOut_ = true;
}

void TScanContext::Skipped(const std::string& line) {
  if (log_) log_(line, 2);
  leftOut_ = true;
}

void TScanContext::Stop(TScanLimit what) {
  reached_ = what;
  if (!log_) return;
  std::string limit;
  switch (what) {
    case TScanLimit::kBytes:
      limit = std::to_string(limits_.MaxExtractedBytes) + " $YTK4109";
      break;
    case TScanLimit::kItems:
      limit = std::to_string(limits_.MaxItems) + " $YTK4110";
      break;
    case TScanLimit::kTime:
      limit = std::to_string(limits_.MaxSeconds) + " $YTK4111";
      break;
    case TScanLimit::kNone:
      return;
  }
  log_(topFile_ + " $YTK4108 " + limit, 2);
}

}  // namespace ytk
