/*
 * Checks the running user's SID text by its prefix and case, since its numbers differ per machine.
 */
#include <gtest/gtest.h>

#include "core/text/qText.h"
#include "core/security/qUserSID.h"

namespace {

TEST(UserSidWin, CurrentUserHasAnUpperCaseSid) {
  std::string sid = ytk::GetCurrentUserSid();
  EXPECT_TRUE(ytk::StartsText("S-1-5-", sid)) << sid;
  EXPECT_EQ(sid, ytk::AnsiUpperCase(sid));
}

}  // namespace
