// The script interpreter a host embeds: register names, compile a text, execute it, read back
// variables. Several may be alive and nested on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pascal/HostApi.h"
#include "pascal/Value.h"

namespace ytk::pas {

struct Program;
class Executor;

struct RunResult {
  bool ok = false;       // the main block ran to its end
  bool aborted = false;  // silent abort: stop request, handler's SilentAbort or the step limit
  std::string message;   // uncaught error's message (or the abort's reason)
  std::string errorClass;
  std::string position;  // "row:col" of the statement where the error left the script
};

class Interpreter {
 public:
  Interpreter();
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Drops every registered item, the compiled program, the objects and the program text
  // (whose copies are wiped first: database scripts must not linger in memory).
  void Clear();
  void SetText(std::string_view text);

  // Registration. Each answers false with LastRegisterError() set when the item cannot be
  // registered; a later registration of a name replaces the earlier one.
  bool AddConst(const std::string& name, const std::string& typeName, const Value& value);
  // A type alias; the type name "Variant" gives the variant kind (a value of any kind).
  bool AddType(const std::string& name, const std::string& typeName);
  bool AddVariable(const std::string& name, const std::string& typeName, const Value& value);
  ClassInfo* AddClass(const std::string& name, const std::string& ancestorName);
  bool AddMethod(ClassInfo* cls, std::string_view declaration, HostHandler handler);
  bool AddProperty(ClassInfo* cls, const std::string& name, const std::string& typeName, HostHandler getter,
                   HostHandler setter = nullptr);
  bool AddFunction(std::string_view declaration, HostHandler handler);
  const std::string& LastRegisterError() const { return registerError_; }

  // Compile: false with ErrorMessage() and ErrorPos() ("row:col", rows and columns from 1).
  bool Compile();
  // Whether a text of its own compiles against the names registered here, leaving the compiled
  // program alone; Message gets the compiler's "row:col message" when it does not.
  bool CompilesAlone(std::string_view text, std::string* message) const;
  const std::string& ErrorMessage() const { return errorMessage_; }
  const std::string& ErrorPos() const { return errorPos_; }
  // Runs the compiled program. Uncaught script errors and the silent abort end up in the
  // result; a foreign exception of a handler (neither ScriptError nor std::exception) passes
  // through after the script's finally blocks ran. Every object the script created is freed.
  RunResult Execute();

  // A variable after the run: host variables and the script's global variables, by name.
  bool GetVariable(const std::string& name, Value* value) const;

  // Asked every Limits::stopPollSteps statements; true ends the run silently.
  void SetStopHook(std::function<bool()> hook) { stopHook_ = std::move(hook); }
  Limits& GetLimits() { return limits_; }

  // For handlers.
  ScriptObject* NewObject(const ClassInfo* cls);
  void FreeObject(ScriptObject* obj);
  const ClassInfo* FindClass(const std::string& name) const;
  const std::string& CurrentExceptionMessage() const;
  const std::string& CurrentExceptionClass() const;
  std::mt19937_64& Rng() { return rng_; }
  void Randomize();
  const Unit& Names() const { return unit_; }

 private:
  friend class Executor;
  void FreeAllObjects();
  void WipeText();
  void DropProgram();

  Unit unit_;
  std::vector<TypeRef> hostVarTypes_;
  std::vector<Value> hostVarInit_;
  std::vector<std::string> hostVarNames_;
  std::string text_;
  std::unique_ptr<Program> program_;
  std::vector<Value> globals_;  // the global frame after the last run
  std::vector<std::unique_ptr<ScriptObject>> objects_;
  uint64_t nextObjectId_ = 1;
  std::string registerError_;
  std::string errorMessage_;
  std::string errorPos_;
  std::function<bool()> stopHook_;
  Limits limits_;
  std::mt19937_64 rng_;
  Executor* running_ = nullptr;
};

}  // namespace ytk::pas
