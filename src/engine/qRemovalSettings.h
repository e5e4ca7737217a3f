// The settings of the removal chain (work folders, quarantine store, deletion) and what the chain
// leaves for the end of a run: one object, which the engine set-up owns and hands down.
#pragma once

#include <string>
#include <vector>

namespace ytk {

struct WorkFolderDate {
  int Year, Month, Day;
};
using WorkFolderClock = WorkFolderDate (*)();
using ComputerNameSource = std::string (*)();
// The raw-volume copy the store falls back to for a file it cannot read.
using TQuarantineRawCopy = bool (*)(const std::string& source, const std::string& target);

struct TRemovalSettings {
  // The work folders (GetWorkFolder): under WorkFolderRoot, with a level named after the
  // computer when AddComputerNameFolder. Today and ComputerName stand in for the local date and
  // the computer's name when set (tests); unset, the system's are used.
  std::string WorkFolderRoot;
  bool AddComputerNameFolder = false;
  WorkFolderClock Today = nullptr;
  ComputerNameSource ComputerName = nullptr;
  // The program's folder, lower-cased, with a trailing "\": its files are never stored or
  // deleted.
  std::string ProgramFolderLower;

  // The quarantine store, from the start-up parameters of the same names.
  bool EncryptedQR = false;  // mask data files (".dte")
  bool QrOnlyEXE = false;    // store only files that begin with "MZ"
  // Masks of files never stored; the scripts set them.
  std::vector<std::string> QuarantineFilterList;
  // Unset: the raw-volume copy (DirectCopyFile); tests replace it.
  TQuarantineRawCopy RawCopy = nullptr;

  // DeleteInfectedFile first copies the file to the "Infected" store.
  bool CopyDeletedToInfected = false;

  // What the chain leaves for the end of a run: a file could only be scheduled for deletion at
  // the next restart, and the files deleted as infected, for the registry clean-up.
  bool RebootNeeded = false;
  std::vector<std::string> DeletedFilesList;
};

// The process's settings, which the engine set-up (engine/setup/qEngineSetup.cpp) owns: written on the
// GUI thread at start-up and by start-up parameters, and taken by the entry points of the
// removal chain, which hand them down. The removal modules themselves only take them handed.
TRemovalSettings& RemovalSettings();
// Puts Settings in the process's place for a test (null: the set-up's own again); answers the
// one that was there.
TRemovalSettings* SetRemovalSettings(TRemovalSettings* settings);

}  // namespace ytk
