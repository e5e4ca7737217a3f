// The boot-time cleaner's front-end: a kernel driver that Windows starts early in its next start
// and that then deletes, quarantines and copies files, deletes registry keys and services and
// disables services as the numbered values of its service key tell it. The front-end writes the
// driver file, registers it as a system-start service in one of the first load-order groups,
// writes the job lists into its key, and loads it now when asked. The partner edition's variant
// does nothing and succeeds.
#pragma once

#include <string>
#include <vector>

#include "engine/drivers/qDriverService.h"

namespace ytk {

// The job lists, as the script functions collect them. Paths are written as given, with the
// prefix "\??\"; a copy is "source||target"; registry keys are written in native form.
struct TBCJobLists {
  std::vector<std::string> DeleteFiles;         // DelFile n
  std::vector<std::string> DeleteRegKeys;       // DelRegKey n
  std::vector<std::string> DeleteServiceKeys;   // DelSvcReg n
  std::vector<std::string> DeleteServices;      // DelSvc n
  std::vector<std::string> DisableServices;     // DisableSvc n
  std::vector<std::string> QuarantineFiles;     // QrFile n
  std::vector<std::string> QuarantineServices;  // QrSvc n
  std::vector<std::string> CopyPairs;           // CpFileF n, CpFileT n
  std::string LogFile;                          // LogFile
};

class TYTKDriverBC : public TDriverService {
 public:
  // Names from the machine (seed 4).
  TYTKDriverBC();

  // Writes the driver file and its service key with every list; numbering starts at 1 in each
  // list and has no gaps. False, with nothing left registered, when the image could not be
  // written, the service not registered, or its key not opened or written. Entries that cannot
  // be carried out at system start are left out with a log line: a blank entry, a copy without
  // "||" or with an empty side, and a key of the current user, whose hive no boot-time driver
  // sees.
  virtual bool Setup(const TBCJobLists& lists);
  // Loads the driver now, which runs the lists; true on status 0 or 0xC000010E.
  virtual bool Load();
  // Removes the service key and the driver file; a loaded driver is not stopped.
  virtual bool Unload();
  // Unload, Setup, Load, Unload: true only when the lists were written and the driver loaded,
  // so a run that never happened is never reported as done. A failed load is logged once.
  bool Execute(const TBCJobLists& lists);
};

// The partner edition: names "YTKBC" and "YTKBC.sys", nothing written, every step true.
class TYTKDriverBCLox : public TYTKDriverBC {
 public:
  TYTKDriverBCLox();
  bool Setup(const TBCJobLists& lists) override;
  bool Load() override;
  bool Unload() override;
};

}  // namespace ytk
