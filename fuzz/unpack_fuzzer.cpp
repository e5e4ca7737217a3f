// Fuzzes the whole unpacker over one input held in memory: the dispatch by the file facts,
// every reader, the item files and the nesting through the item callback, with the RAR library
// bound in process and low limits, so that one input stays cheap.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/UnrarLib.h"
#include "engine/qAVKernel.h"
#include "engine/qFileReader.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/UnRAR.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace {

const char kInputName[] = "fuzz-input";

struct State {
  State() : kernel("base") {
    char folder[] = "/tmp/ytk-unpack-fuzz-XXXXXX";
    if (!mkdtemp(folder)) __builtin_trap();
    itemFolder = std::string(folder) + "/";
    kernel.SetTempFolder(itemFolder);
    kernel.BombCheck = true;
    kernel.LogErrors = true;
    kernel.GuardDispatch = false;
    kernel.DefaultPassword = "infected";
    kernel.SetOnLog([](const std::string&, int32_t) {});
    kernel.SetContainerOpener([this](const std::string& name) -> std::unique_ptr<ytk::TFileView> {
      return name == kInputName ? ytk::BorrowedFileView(input) : ytk::MapReadFile(name);
    });
    // The per-item step drops what the callback raises; here it must surface.
    kernel.SetOnCheckItem([this](const ytk::TYTKArcInfoArray& chain) {
      try {
        ytk::TFileScanner facts;
        if (facts.ScanFile(chain.back().TempFile)) kernel.UnpackFile(chain.back().TempFile, facts, chain);
      } catch (...) {
        __builtin_trap();
      }
    });
    ytk::TUnpackLimits& limits = ytk::Ctx().UnpackLimits;
    limits.MaxExtractedBytes = 4u << 20;
    limits.MaxItems = 64;
    limits.MaxSeconds = 5;
    limits.MaxChainElements = 8;
    ytk::RAROpenArchiveEx = ytk::archive::RarLibOpenArchiveEx;
    ytk::RARCloseArchive = ytk::archive::RarLibCloseArchive;
    ytk::RARReadHeaderEx = ytk::archive::RarLibReadHeaderEx;
    ytk::RARProcessFile = ytk::archive::RarLibProcessFile;
  }
  ~State() {
    kernel.DeleteTempFiles();
    rmdir(itemFolder.c_str());
  }
  ytk::TYTKDecompress kernel;
  std::string itemFolder;
  ytk::ByteView input;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State state;
  state.input = ytk::ByteView(data, size);
  std::unique_ptr<ytk::TReadFile> file = ytk::MemoryReadFile(state.input);
  ytk::TFileScanner facts;
  if (!facts.ScanReadFile(*file, kInputName)) return 0;
  state.kernel.UnpackFile(kInputName, facts, {});
  if (state.kernel.Depth != 0) __builtin_trap();
  return 0;
}
