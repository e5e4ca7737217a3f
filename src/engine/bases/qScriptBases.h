// The script bases: named scripts shipped in the databases (system check, vulnerabilities,
// repairs, standard and backup scripts, expert-system rules, troubleshooting wizard).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

// Both texts stay dictionary-compressed here; users expand them with ExpandCompressedText.
struct TYTKSysChkScript {
  std::string Name;
  std::string Script;
};

struct TYTKCustomScript {
  int32_t Id = 0;
  std::string Name;
  std::string Script;
};

// Record readers and writers. A reader appends whole records only and answers false at the
// first record that is cut short or has an empty name or script.
bool ReadSysChkScripts(ByteView body, int32_t count, std::vector<TYTKSysChkScript>& scripts);
bool WriteSysChkScripts(const std::vector<TYTKSysChkScript>& scripts, std::string& body, std::string* error);
bool ReadCustomScripts(ByteView body, int32_t count, std::vector<TYTKCustomScript>& scripts);
bool WriteCustomScripts(const std::vector<TYTKCustomScript>& scripts, std::string& body, std::string* error);

// One layout for the six script bases; each class reads its own file.
class TScriptBase {
 public:
  // Empties Scripts (not LoadErrors) and reads the class's base file. False when it is missing,
  // not a base, damaged or too new (the last two add their text to LoadErrors), or when a
  // record is damaged (the records before it stay, and the damaged-base text is added).
  bool LoadBase();

  std::string BaseFolder;
  std::string LoadErrors;  // every load error of the object's life, joined by ";"
  std::vector<TYTKSysChkScript> Scripts;

 protected:
  TScriptBase(std::string baseFolder, const char* fileName, uint8_t rowGroup)
      : BaseFolder(std::move(baseFolder)), fileName_(fileName), rowGroup_(rowGroup) {}

 private:
  const char* fileName_;
  uint8_t rowGroup_;
};

class TSystemCheck : public TScriptBase {
 public:
  explicit TSystemCheck(std::string f) : TScriptBase(std::move(f), "syscheck.ytk", 0) {}
};
class TSystemIPU : public TScriptBase {
 public:
  explicit TSystemIPU(std::string f) : TScriptBase(std::move(f), "sysipu.ytk", 0) {}
};
class TSystemRepair : public TScriptBase {
 public:
  explicit TSystemRepair(std::string f) : TScriptBase(std::move(f), "repair.ytk", 0) {}
};
class TStdScripts : public TScriptBase {
 public:
  explicit TStdScripts(std::string f) : TScriptBase(std::move(f), "scripts.ytk", 0) {}
};
class TBackupScripts : public TScriptBase {
 public:
  explicit TBackupScripts(std::string f) : TScriptBase(std::move(f), "backup.ytk", 3) {}
};
class TESSystem : public TScriptBase {
 public:
  explicit TESSystem(std::string f) : TScriptBase(std::move(f), "neurale.ytk", 0) {}
};

// A troubleshooting-wizard database; each wizard run creates its own.
class TCustomScripts {
 public:
  // Empties Scripts and reads the base named by the file-name part of Path (the folder is
  // ignored: bases come from the container by name, or from a newer copy in BaseFolder).
  // Keeps no error texts.
  bool LoadBase(const std::string& path);

  std::vector<TYTKCustomScript> Scripts;
};

struct TMacroDescr {
  std::string Text;
  int32_t Number = 0;
};
// Created empty; nothing fills it.
struct TOfficeMacros {
  std::vector<TMacroDescr> Macros;
};
// Holds no scripts and reads no file.
class TOfficeMacroBase {
 public:
  explicit TOfficeMacroBase(const std::string& /*baseFolder*/) {}
  bool LoadBase() { return true; }
  TOfficeMacros Macros;
};

}  // namespace ytk
