// Fixtures of the tests of the smaller bases: a base file of a body, and a test class that
// installs a container of such files.
#pragma once

#include <memory>

#include "EngineTestUtil.h"
#include "TestUtil.h"

namespace ytktest {

inline std::string BaseFile(const std::string& body, int32_t count, uint32_t extra = 0, double minVersion = 4.0) {
  ytk::TBaseWriteOptions opt;
  opt.Date = kTestDate;
  opt.RecordCount = count;
  opt.Extra = extra;
  opt.MinVersion = Real48(minVersion);
  return ytk::PackBaseFile(body, opt);
}

// Install() replaces the container for the rest of the test; Base() is an empty base folder.
class ContainerTest : public ::testing::Test {
 protected:
  void Install(const std::vector<ytk::TContainerInput>& entries) {
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& e : entries) named.emplace_back(e.Name, e.Data);
    container_.reset();
    container_ = std::make_unique<ScopedContainer>(Container(named));
  }
  const std::string& Base() const { return base_.Path(); }

 private:
  std::unique_ptr<ScopedContainer> container_;
  TempDir base_;
};

}  // namespace ytktest
