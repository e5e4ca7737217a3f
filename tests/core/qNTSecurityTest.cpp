// Object names of registry keys for the security functions.
#include "core/qNTSecurity.h"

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

}  // namespace
}  // namespace ytk
