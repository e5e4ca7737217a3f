// The per-thread context of the lowest layer: what core touches of a thread (log, progress,
// translation, the stop and pause flags, the spool file), held in a slot of the thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/runtime/qLogger.h"

namespace ytk {

class TTranslateIntf;

// One per thread, empty when the thread starts: a thread that never ran the set-up sees no
// objects. The engine context (engine/qAVKernel.h) extends it with the engine's objects; the
// fields keep the system's names.
struct ThreadContext {
  virtual ~ThreadContext() = default;

  TTranslateIntf* Translate = nullptr;  // not owned: the engine set-up owns the dictionary
  uint8_t StopFlag = 0;
  uint8_t PauseFlag = 0;
  std::string SpoolLogFile;
  // While a report page of another code page than the language's is built (TReportTexts): the
  // language's page, from which each key text is converted; 0: key texts as they are.
  uint32_t KeyTextPage = 0;
  std::unique_ptr<TLogger> Logger;
  std::unique_ptr<TqProgress> Progress;
};

// The calling thread's context, made on first use by the installed maker and freed when the
// thread ends.
ThreadContext& ThreadCtx();

// Makes the context of a thread. A layer whose context extends ThreadContext installs its own
// maker while the program's static objects are made, before any thread has a context.
using ThreadContextMaker = ThreadContext* (*)();
// False, and nothing changes, once any thread has a context: it would be of the other kind.
bool SetThreadContextMaker(ThreadContextMaker maker);

namespace thread_context_detail {
// The slot's side of ThreadCtx: the context made by the installed maker.
ThreadContext* MakeThreadContext();
}  // namespace thread_context_detail

}  // namespace ytk
