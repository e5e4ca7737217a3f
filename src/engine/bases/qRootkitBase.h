// The keylogger base (module names expected in the own process) and the rootkit base (export
// check settings per system DLL and named settings of the kernel checks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

struct TKeyloggerModule {
  std::string Name;     // trimmed module file name
  uint16_t Number = 0;  // kept with the name; nothing reads it
};

class TKeyloggerBase {
 public:
  explicit TKeyloggerBase(std::string baseFolder) : BaseFolder(std::move(baseFolder)) {}
  // Empties the list and reads "keylogger.ytk"; false when it is missing, damaged, too new or a
  // record is bad (the records read before stay).
  bool LoadBase();
  // Index of the module name without regard to letter case; -1 when it is not listed.
  int32_t IndexOf(const std::string& moduleName) const;

  std::string BaseFolder;
  std::vector<TKeyloggerModule> ModuleNames;
};

struct TRootkitDLLSetup {
  std::string DllName;
  std::string IncludeExports;
  std::string ExcludeExports;
  std::string Extra1;
  std::string Extra2;
};

struct TRootkitSetup {
  std::string Name;   // trimmed, upper-cased
  std::string Value;  // as stored
};

class TRootkitBase {
 public:
  explicit TRootkitBase(std::string baseFolder) : BaseFolder(std::move(baseFolder)) {}
  // Empties both arrays, then reads the first of "rootkit.ytk", "rk.ytk", "checkrk.ytk" that
  // loads; the answer is that of the last file tried.
  bool LoadBase();
  // The value of the first setting named Name (trimmed, upper-cased); empty when none.
  void GetSetupValue(const std::string& name, std::string& value) const;

  std::string BaseFolder;
  std::vector<TRootkitDLLSetup> DLLSetups;
  std::vector<TRootkitSetup> Setups;
};

// Record readers and writers of both bases. Readers append what they read and answer false at
// the first bad or cut record.
bool ReadKeyloggerBody(ByteView body, int32_t count, std::vector<TKeyloggerModule>& modules);
bool WriteKeyloggerBody(const std::vector<TKeyloggerModule>& modules, std::string& body, std::string* error);
// DllCount comes from the header's record count, SetupCount from its extra field.
bool ReadRootkitBody(ByteView body, int32_t dllCount, int32_t setupCount, std::vector<TRootkitDLLSetup>& dlls,
                     std::vector<TRootkitSetup>& setups);
bool WriteRootkitBody(const std::vector<TRootkitDLLSetup>& dlls, const std::vector<TRootkitSetup>& setups,
                      std::string& body, std::string* error);

}  // namespace ytk
