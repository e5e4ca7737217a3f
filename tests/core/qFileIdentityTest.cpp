// The portable half of the no-follow check: the plain form of the paths it compares, and what
// makes two identities the same object.
#include <gtest/gtest.h>

#include <string>

#include "core/files/qFileIdentity.h"

namespace ytk {
namespace {

TEST(FileIdentity, PathsCompareInTheirPlainForm) {
  const struct {
    const wchar_t* path;
    const wchar_t* plain;
  } rows[] = {
      {L"\\\\?\\C:\\x\\y.dll", L"C:\\x\\y.dll"},
      {L"\\\\?\\UNC\\srv\\share\\y.dll", L"\\\\srv\\share\\y.dll"},
      {L"C:\\x\\folder\\\\", L"C:\\x\\folder"},
      {L"\\\\?\\C:\\", L"C:\\"},
      {L"C:\\", L"C:\\"},
      {L"", L""},
  };
  for (const auto& r : rows) EXPECT_EQ(PlainPathForm(r.path), r.plain);
}

TEST(FileIdentity, SameObjectOnlyWhenBothAreKnownAndAgree) {
  TFileIdentity a;
  a.Volume = 7;
  a.IndexLow = 42;
  a.Known = true;
  TFileIdentity b = a;
  EXPECT_TRUE(SameFileIdentity(a, b));
  b.IndexHigh = 1;
  EXPECT_FALSE(SameFileIdentity(a, b)) << "a 128-bit index differs in its upper half";
  b = a;
  b.Volume = 8;
  EXPECT_FALSE(SameFileIdentity(a, b)) << "the same index on another volume";
  const TFileIdentity unknown;
  EXPECT_FALSE(SameFileIdentity(unknown, unknown));
  EXPECT_FALSE(SameFileIdentity(a, unknown));
}

}  // namespace
}  // namespace ytk
