// An unpacker wired to recorders, with its item files in a private test folder: what the
// unpacker tests of every format read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/TestUtil.h"
#include "engine/qFileReader.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytktest {

// One item as the callback saw it: the last link of its chain and the chain's length.
struct UnpackedItem {
  std::string kind, name, display, tempFile, body;
  size_t depth;
};

class UnpackRecorder {
 public:
  UnpackRecorder() : kernel("base") {
    kernel.SetTempFolder(items.Path());
    kernel.BombCheck = true;
    kernel.SetOnLog([this](const std::string& text, int32_t level) { logs.push_back({text, level}); });
    kernel.SetOnCheckItem([this](const ytk::TYTKArcInfoArray& chain) { OnItem(chain); });
  }
  ~UnpackRecorder() { kernel.DeleteTempFiles(); }
  UnpackRecorder(const UnpackRecorder&) = delete;
  UnpackRecorder& operator=(const UnpackRecorder&) = delete;

  bool Run(const std::string& path) {
    ytk::TFileScanner facts;
    EXPECT_TRUE(facts.ScanFile(path)) << path;
    return kernel.UnpackFile(path, facts, {});
  }

  // "KIND name" of each item, in the order reported.
  std::vector<std::string> Names() const {
    std::vector<std::string> v;
    for (const UnpackedItem& s : seen) v.push_back(s.kind + " " + s.name);
    return v;
  }
  std::vector<std::string> LinesAt(int32_t level) const {
    std::vector<std::string> v;
    for (const auto& l : logs) {
      if (l.second == level) v.push_back(l.first);
    }
    return v;
  }

  TempDir items;
  ytk::TYTKDecompress kernel;
  std::vector<UnpackedItem> seen;
  std::vector<std::pair<std::string, int32_t>> logs;
  bool nest = false;                                       // unpack every item again, as the scan does
  std::function<void(const ytk::TYTKArcInfoArray&)> hook;  // extra action per item

 private:
  void OnItem(const ytk::TYTKArcInfoArray& chain) {
    const ytk::TYTKArcInfo& last = chain.back();
    UnpackedItem s{last.ArcType, last.ItemName, ytk::ArcInfoToDisplayPath(chain), last.TempFile, "", chain.size()};
    if (!last.Bytes.empty()) s.body = std::string(last.Bytes.Chars());  // an item held in memory
    else EXPECT_TRUE(ReadFileBytes(last.TempFile, s.body)) << last.TempFile;
    seen.push_back(s);
    if (hook) hook(chain);
    if (nest) {
      ytk::TFileScanner facts;
      const bool scanned = last.Bytes.empty() ? facts.ScanFile(last.TempFile)
                                              : facts.ScanReadFile(*ytk::BorrowedReadFile(last.Bytes), last.TempFile);
      if (scanned) kernel.UnpackFile(last.TempFile, facts, chain);
    }
  }
};

}  // namespace ytktest
