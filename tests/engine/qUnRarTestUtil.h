// Shared pieces of the RAR reader tests: an unpacker wired to recorders, the archive items both
// versions are tested with, and a self-extractor module to put in front of an archive.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive/RarTestWriter.h"
#include "common/TestUtil.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytktest {

// A folder, a file in it, an encrypted file (skipped) and a file after it (read).
inline std::vector<RarItem> RarFixtureItems() {
  RarItem dir{"dir"};
  dir.dir = true;
  RarItem enc{"secret.bin", std::string(40, '\x9C')};
  enc.encrypted = true;
  return {dir, RarItem{"dir\\a.txt", "first file"}, enc, RarItem{"b.txt", std::string(70000, 'b')}};
}
inline std::vector<std::string> RarFixtureNames(const std::string& kind) {
  return {kind + " dir\\a.txt", kind + " b.txt"};
}

// A PE32+ executable whose one section ends at 0x400, where the overlay begins.
inline std::string SfxStub() {
  std::string f(0x400, '\0');
  auto p16 = [&](size_t o, uint16_t v) { std::memcpy(&f[o], &v, 2); };
  auto p32 = [&](size_t o, uint32_t v) { std::memcpy(&f[o], &v, 4); };
  f[0] = 'M';
  f[1] = 'Z';
  p32(0x3C, 0x40);
  f[0x40] = 'P';
  f[0x41] = 'E';
  p16(0x44, 0x8664);
  p16(0x46, 1);
  p16(0x54, 240);
  p16(0x56, 0x0022);
  p16(0x58, 0x20B);
  p32(0x58 + 16, 0x1000);
  const size_t t = 0x58 + 240;
  std::memcpy(&f[t], ".text", 5);
  p32(t + 8, 0x200);
  p32(t + 12, 0x1000);
  p32(t + 16, 0x200);
  p32(t + 20, 0x200);
  p32(t + 36, 0x60000020);
  return f;
}

class RarUnpacker {
 public:
  RarUnpacker() : kernel("base") {
    kernel.SetTempFolder(items.Path());
    kernel.BombCheck = true;
    kernel.LogErrors = true;
    kernel.SetOnLog([this](const std::string& text, int32_t level) { logs.emplace_back(text, level); });
    kernel.SetOnCheckItem([this](const ytk::TYTKArcInfoArray& chain) {
      const ytk::TYTKArcInfo& last = chain.back();
      names.push_back(last.ArcType + " " + last.ItemName);
      tempFiles.push_back(last.TempFile);
      std::string body;
      EXPECT_TRUE(ReadFileBytes(last.TempFile, body)) << last.TempFile;
      bodies.push_back(body);
      if (stopAfterFirst) kernel.Aborted = true;
    });
  }
  ~RarUnpacker() { kernel.DeleteTempFiles(); }

  bool Run(const std::string& path) {
    ytk::TFileScanner facts;
    EXPECT_TRUE(facts.ScanFile(path)) << path;
    return kernel.UnpackFile(path, facts, {});
  }
  const std::vector<std::string>& Names() const { return names; }

  TempDir items;
  ytk::TYTKDecompress kernel;
  std::vector<std::string> names, bodies, tempFiles;
  std::vector<std::pair<std::string, int32_t>> logs;
  bool stopAfterFirst = false;
};

}  // namespace ytktest
