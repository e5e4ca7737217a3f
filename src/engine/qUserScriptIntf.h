// What the engine asks of the thread's script object. The script host implements it; until a
// thread has one, the engine's callers find no script object and go on without it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace ytk {

class TQBackupEngine;

// The value a host-command query answers with.
using THostValue = std::variant<std::monostate, bool, int64_t, double, std::string>;

// The main window's host-command handler: Sender (the script object or null), Kind (0 query,
// 1 action), the command name, its parameter and the query's answer; false for an unknown
// command or a failed action.
using THostCommandHandler = std::function<bool(void* sender, int32_t kind, const std::string& command,
                                               const std::string& param, THostValue& result)>;
// Receives settings texts of the form key=value, applied like start-up parameters.
using TSetupTextHandler = std::function<void(const std::string& text)>;

class TYtkUserScriptIntf {
 public:
  virtual ~TYtkUserScriptIntf() = default;
  // Compiles the trimmed text and, unless CheckOnly, runs it. False for an empty text, one that
  // does not compile, and a run ended by an error (both logged) or a stop. Sends "MAIN-ENABLE"
  // when it ends.
  virtual bool ExecuteScriptText(const std::string& fileName, const std::string& scriptText, bool checkOnly,
                                 const std::string& scriptName) = 0;
  // The script variable OutRes after the last run.
  virtual std::string OutRes() const = 0;
  virtual void SetQuarantineFolder(const std::string& folder) = 0;
  virtual void SetCommandHandler(THostCommandHandler handler) = 0;
  virtual void SetSetupHandler(TSetupTextHandler handler) = 0;
  // Upper-cases and trims Name and sends it as an action; the handler's answer, false without one.
  virtual bool SendCommandNoResult(int32_t kind, const std::string& name, const std::string& param) = 0;
  // Null: the registry-changing functions record no backup.
  virtual void SetBackupEngine(TQBackupEngine* engine) = 0;
  // Removes a class's registration (braces optional) and its approval entry.
  virtual void DelCLSID(const std::string& clsid) = 0;
  // The files a deletion removed, which the clean-up scripts read (SysCleanGetFilesList) to
  // judge which entries named them; a host that keeps no such list ignores it.
  virtual void SetDeletedFiles(const std::vector<std::string>& files) { (void)files; }
};

}  // namespace ytk
