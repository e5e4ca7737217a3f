// Object names of registry keys for the security functions.
#include "core/security/qNTSecurity.h"

#include <gtest/gtest.h>

namespace ytk {
namespace {

TEST(NTSecurityNames, RootsTakeTheirSecurityPrefixes) {
  struct Row {
    RootKey root;
    const char* out;
  } rows[] = {
      {kHkeyLocalMachine, "MACHINE\\SOFTWARE\\x"},
      {kHkeyCurrentUser, "CURRENT_USER\\SOFTWARE\\x"},
      {kHkeyClassesRoot, "CLASSES_ROOT\\SOFTWARE\\x"},
      {kHkeyUsers, "USERS\\SOFTWARE\\x"},
      {kHkeyCurrentConfig, "SOFTWARE\\x"},
      {0, "SOFTWARE\\x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.out);
    EXPECT_EQ(RegKeySecurityObjectName(r.root, "SOFTWARE\\x"), r.out);
  }
}

// The security functions take a name up to its NUL: a key "Run\<NUL>evil" would have the list of
// "Run" reset. Such a key gets no name at all, so its list is left alone.
TEST(NTSecurityNames, AKeyHoldingANulGetsNoName) {
  EXPECT_EQ(RegKeySecurityObjectName(kHkeyCurrentUser, std::string("Software\\Run\\\0evil", 18)), "");
  EXPECT_EQ(RegKeySecurityObjectName(kHkeyLocalMachine, std::string("SOFTWARE\\x\0", 11)), "");
}

}  // namespace
}  // namespace ytk
