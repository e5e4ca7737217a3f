// The budget of one top-level file's unpacking, nested containers included: its limits, its
// counters, its deadline, and the one gate every reader passes before it writes an item.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ytk {

// What one top-level file may cost the unpacker, every nesting level counted together. The
// defaults are those of mature scanners; the scan's own size settings may set lower ones.
struct TUnpackLimits {
  uint64_t MaxExtractedBytes = 400000000;  // bytes written to item files
  uint32_t MaxItems = 10000;               // items written
  uint32_t MaxSeconds = 120;               // from the start of the top-level file
  // The scan ignores an item whose chain is longer than this, so nothing deeper is extracted.
  uint32_t MaxChainElements = 70;
};

enum class TScanLimit { kNone, kBytes, kItems, kTime };

// Milliseconds of a steady clock. The unpacker's clock is replaceable, so tests reach the
// deadline without waiting for it.
using TUnpackClock = uint64_t (*)();
uint64_t SteadyMilliseconds();

class TScanContext {
 public:
  using TLogSink = std::function<void(const std::string& text, int32_t level)>;

  // TopFile names the scanned file in the limit line.
  TScanContext(const TUnpackLimits& limits, std::string topFile, TUnpackClock clock, TLogSink log);

  // The gate, asked before an item of StatedBytes (0 when not known beforehand) is written.
  // False once a limit is reached: that is logged once, at level 2, and every later call
  // answers False, so the readers end their loops and the scan goes on with the next file.
  bool Admit(uint64_t statedBytes);
  // Bytes the current item may still take: the cap for a decoder whose output length is not
  // known before it runs.
  uint64_t RoomBytes() const;
  // What an admitted item really took.
  void Wrote(uint64_t bytes);
  // A decoder capped at RoomBytes had more to give: the byte limit is reached.
  void Overflowed();
  // A container whose items would lie deeper than the chain limit is not unpacked; logged once
  // per top-level file, and the rest of the file goes on.
  bool AdmitDepth(uint64_t itemChainElements);

  // Something of the file was left out without a limit being reached (an item file that cannot
  // be made, a nested container skipped, a reader that cannot run): the first such line is
  // logged at level 2, so it shows without debug logging; the rest go to the debug level.
  void LeftOut(const std::string& line);
  // An item a rule of the readers leaves out on purpose (the bomb rule, the item size limit):
  // its line is logged at level 2 each time, as the rule's own line always was.
  void Skipped(const std::string& line);
  // True when every item of the file was checked: no limit reached, nothing left out.
  bool Whole() const { return !Stopped() && !depthLogged_ && !leftOut_; }

  bool Stopped() const { return reached_ != TScanLimit::kNone; }
  TScanLimit Reached() const { return reached_; }
  const std::string& TopFile() const { return topFile_; }
  const TUnpackLimits& Limits() const { return limits_; }
  uint64_t BytesWritten() const { return bytes_; }
  uint64_t ItemsWritten() const { return items_; }

 private:
  void Stop(TScanLimit what);

  TUnpackLimits limits_;
  std::string topFile_;
  TUnpackClock clock_;
  TLogSink log_;
  uint64_t deadline_ = 0;
  uint64_t bytes_ = 0;
  uint64_t items_ = 0;
  TScanLimit reached_ = TScanLimit::kNone;
  bool depthLogged_ = false;
  bool leftOut_ = false;
};

}  // namespace ytk
