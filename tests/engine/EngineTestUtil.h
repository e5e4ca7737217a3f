// Helpers of the engine tests: base files and a container installed for one test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "engine/qBaseFormat.h"
#include "engine/qContainer.h"

namespace ytktest {

// A stored base file around Body.
inline std::string BaseFile(const std::string& body, int32_t count, uint32_t extra = 0, double minVersion = 4.0) {
  ytk::TBaseWriteOptions opt;
  opt.RecordCount = count;
  opt.Extra = extra;
  EXPECT_TRUE(ytk::DoubleToReal48(minVersion, &opt.MinVersion));
  return ytk::PackBaseFile(body, opt);
}

// Installs a container of the given entries for the test's life; Base() is an empty base folder.
class ContainerTest : public ::testing::Test {
 protected:
  void Install(const std::vector<ytk::TContainerInput>& entries) {
    std::string err;
    ASSERT_TRUE(ytk::BuildContainer(entries, 0x3C, container_, &err)) << err;
    ytk::SetContainerSource([this](ytk::ByteView* v) {
      *v = ytk::ByteView(container_);
      return true;
    });
  }
  void TearDown() override { ytk::ResetContainerSource(); }
  const std::string& Base() const { return base_.Path(); }

 private:
  std::string container_;
  TempDir base_;
};

}  // namespace ytktest
