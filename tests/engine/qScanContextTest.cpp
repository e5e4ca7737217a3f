// The budget of one top-level file: each limit stops the gate with one line naming the file and
// the limit, and nothing is admitted after it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/qScanContext.h"

namespace ytk {
namespace {

// Drives a TScanContext through its admission calls with a settable clock and a recording log
// sink. Each table row spends one budget until the gate refuses; the shared checks after it then
// confirm the admitted count, the limit reached and that later calls neither reopen the gate nor
// log again. A separate case shows that a depth refusal leaves the gate open. The clock value is a
// global shared by the rows, so it is reset before each context is built.
uint64_t gNow = 0;
uint64_t FakeClock() { return gNow; }

struct Lines {
  std::vector<std::pair<std::string, int32_t>> got;
  TScanContext::TLogSink Sink() {
    // The sink keeps a pointer to this object, so Lines has to be declared before the context that
    // logs into it.
    return [this](const std::string& t, int32_t l) { got.emplace_back(t, l); };
  }
};

TEST(ScanContext, EachLimitStopsTheGateWithOneLine) {
  struct Row {
    const char* name;
    TUnpackLimits limits;
    std::function<void(TScanContext&)> spend;  // calls the gate until it refuses
    uint64_t admitted;
    TScanLimit reached;
    std::string line;
  };
  TUnpackLimits items;
  items.MaxItems = 3;
  TUnpackLimits bytes;
  bytes.MaxExtractedBytes = 1000;
  TUnpackLimits time;
  time.MaxSeconds = 10;
  auto admitAll = [](uint64_t stated, uint64_t written) {
    // The sizes are captured by copy because the outer call has returned when the row runs. With 0
    // stated and 600 written, two items pass, the total reaches 1200 and the third is refused.
    return [=](TScanContext& c) {
      while (c.Admit(stated)) c.Wrote(written);
    };
  };
  const Row rows[] = {
      {"items", items, admitAll(1, 1), 3, TScanLimit::kItems,
       "C:\\a.zip $YTK4108 3 $YTK4110"},
      {"stated sizes: 400 + 400 fit, a third does not", bytes, admitAll(400, 400), 2, TScanLimit::kBytes,
       "C:\\a.zip $YTK4108 1000 $YTK4109"},
      {"exactly the limit fits", bytes, admitAll(500, 500), 2, TScanLimit::kBytes, ""},
      {"an item larger than the whole budget", bytes, admitAll(1001, 0), 0, TScanLimit::kBytes, ""},
      {"written bytes count, not only stated ones", bytes, admitAll(0, 600), 2, TScanLimit::kBytes, ""},
      {"a decoder cut at the room", bytes,
       [](TScanContext& c) {
         ASSERT_TRUE(c.Admit(0));
         EXPECT_EQ(c.RoomBytes(), 1000u);
         c.Wrote(c.RoomBytes());
         c.Overflowed();
         EXPECT_EQ(c.RoomBytes(), 0u);
       },
       1, TScanLimit::kBytes, ""},
      {"the deadline", time,
       [](TScanContext& c) {
         // Items pass at 0, 4000 and 8000 ms; at 12000 the 10 seconds are over, hence three. The
         // bound of 100 ends the loop even if the gate never refuses.
         for (int i = 0; i < 100 && c.Admit(0); ++i) gNow += 4000;
       },
       3, TScanLimit::kTime,
       "C:\\a.zip $YTK4108 10 $YTK4111"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gNow = 1000000;
    Lines lines;
    TScanContext c(r.limits, "C:\\a.zip", FakeClock, lines.Sink());
    r.spend(c);
    EXPECT_EQ(c.ItemsWritten(), r.admitted);
    EXPECT_EQ(c.Reached(), r.reached);
    EXPECT_TRUE(c.Stopped());
    // Refused from then on, and still only the one line.
    EXPECT_FALSE(c.Admit(0));
    c.Overflowed();
    ASSERT_EQ(lines.got.size(), 1u);
    EXPECT_EQ(lines.got[0].second, 2);
    if (!r.line.empty()) {
      EXPECT_EQ(lines.got[0].first, r.line);
    }
  }
}

TEST(ScanContext, DepthIsRefusedPerContainerAndLoggedOnce) {
  Lines lines;
  TUnpackLimits limits;
  limits.MaxChainElements = 2;
  TScanContext c(limits, "C:\\deep.zip", nullptr, lines.Sink());
  EXPECT_TRUE(c.AdmitDepth(2));
  EXPECT_FALSE(c.AdmitDepth(3));
  EXPECT_FALSE(c.AdmitDepth(4));
  // The rest of the file goes on.
  EXPECT_FALSE(c.Stopped());
  EXPECT_TRUE(c.Admit(10));
  EXPECT_EQ(lines.got, (std::vector<std::pair<std::string, int32_t>>{
                           {"C:\\deep.zip $YTK4112 2 $YTK4113", 2}}));
}

}  // namespace
}  // namespace ytk
