// A test's own removal settings, in the process's place while they live, so that what a test
// sets never reaches the next one.
#pragma once

#include "engine/qRemovalSettings.h"

namespace ytktest {

class OwnRemovalSettings : public ytk::TRemovalSettings {
 public:
  OwnRemovalSettings() : prev_(ytk::SetRemovalSettings(this)) {}
  // A copy of From (what a suite's window set up), for one test to change.
  explicit OwnRemovalSettings(const ytk::TRemovalSettings& from)
      : ytk::TRemovalSettings(from), prev_(ytk::SetRemovalSettings(this)) {}
  ~OwnRemovalSettings() { ytk::SetRemovalSettings(prev_); }
  OwnRemovalSettings(const OwnRemovalSettings&) = delete;
  OwnRemovalSettings& operator=(const OwnRemovalSettings&) = delete;

 private:
  ytk::TRemovalSettings* prev_;
};

}  // namespace ytktest
