// The per-thread engine context: every engine object of a thread hangs here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/qVirFileList.h"
#include "core/qLogSystem.h"

namespace ytk {

class TTranslateIntf;

// One per thread, empty when the thread starts: a thread that never ran the set-up sees no
// objects. The engine objects join as their modules are built; the fields keep the system's
// names.
struct EngineContext {
  TTranslateIntf* Translate = nullptr;  // not owned: the engine set-up owns the dictionary
  int32_t EditionMode = 0;
  int32_t KeyloggerHunterBusy = 0;
  uint8_t StopFlag = 0;
  uint8_t PauseFlag = 0;
  std::unique_ptr<TVirFileList> VirFileList;
  std::string LastXMLReport;
  std::string SpoolLogFile;
  std::unique_ptr<TLogger> Logger;
  std::unique_ptr<TqProgress> Progress;
};

// The calling thread's context.
inline EngineContext& Ctx() {
  static thread_local EngineContext ctx;
  return ctx;
}

}  // namespace ytk
