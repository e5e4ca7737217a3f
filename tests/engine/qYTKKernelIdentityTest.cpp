// The computer hash's formula, which report headers and scripts compare across runs.
#include <gtest/gtest.h>

#include "engine/removal/qYTKKernel.h"

namespace ytk {
namespace {

TEST(ComputerHash, FormulaOfSerialAndName) {
  struct Row {
    bool serialKnown;
    uint32_t serial;
    const char* name;
    const char* md5;  // of the text hashed, computed apart
  } rows[] = {
      {true, 1234567890, "PC1", "D6C71870D2D1F47249A317EEE6B2B066"},   // "1234567890PC1"
      {true, 1234567890, "pc1", "D6C71870D2D1F47249A317EEE6B2B066"},   // the name's case does not count
      {false, 1234567890, "PC1", "1859A4DCC09363A4B375ADD7BA6662E5"},  // "XPC1": the volume not asked
      {true, 0, "Pc1", "2ECC0439AEEDFB7A7A82C0C0C6E086E6"},            // "0PC1"
      {true, 0xFFFFFFFF, "PC1", "76A7ACFC5DFA45436DF568ADA6B5CCC7"},   // unsigned: "4294967295PC1"
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ComputerHashFrom(r.serialKnown, r.serial, r.name), r.md5);
  }
  EXPECT_NE(ComputerHashFrom(true, 1234567890, "PC2"), ComputerHashFrom(true, 1234567890, "PC1"));
}

}  // namespace
}  // namespace ytk
