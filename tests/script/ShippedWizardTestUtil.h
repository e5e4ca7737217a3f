// The fixture of the shipped wizard bases: the Windows folder the scripts are told of is the one
// the clean places name, and one check that a planted problem is found at exactly its level.
#pragma once

#include <string>
#include <vector>

#include "ShippedBasesTestUtil.h"

namespace ytktest {

class ShippedWizardBaseTest : public ShippedBaseTest {
 protected:
  void SetUp() override {
    ShippedBaseTest::SetUp();
    platform.windows = "C:\\Windows";
  }
  // Script Id of DB reports its problem at Level, unfixed, and nothing at the level above.
  void ExpectFoundAtItsLevel(const std::string& db, int id, int level) {
    EXPECT_EQ(Wizard(db, level, -1, false, id), 1);
    EXPECT_EQ(Items("WIZARD-" + ytk::AnsiUpperCase(db)),
              std::vector<std::string>{"<ITEM ID=\"" + std::to_string(id) + "\" Level=\"" + std::to_string(level) +
                                       "\" Fixed=\"0\" />"});
    if (level < 3) {
      EXPECT_EQ(Wizard(db, level + 1, -1, false, id), 0);
    }
  }
};

}  // namespace ytktest
