// The driver-image base: the images of the system's own kernel drivers, written out when a
// driver front-end installs its driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

struct TDriverRec {
  std::string Name;        // the driver's key; look-ups compare it with an upper-cased key
  std::string DeviceLink;  // under which the driver's device is opened
  std::string Image;       // the whole driver file
  uint32_t Extra = 0;      // kept with the record; nothing reads it
};

// Largest driver image taken from a base; the system's drivers are tens of kilobytes.
constexpr uint32_t kMaxDriverImageBytes = 64u << 20;

bool ReadDriverRecords(ByteView body, int32_t count, std::vector<TDriverRec>& drivers);
bool WriteDriverRecords(const std::vector<TDriverRec>& drivers, std::string& body, std::string* error);

class TKMBase {
 public:
  explicit TKMBase(std::string baseFolder) : BaseFolder(std::move(baseFolder)) {}
  // Empties Drivers and reads "krnldrv.ytk"; false when missing, damaged, too new or a record
  // is bad (the records before it stay).
  bool LoadBase();
  // Writes the image of driver Name (trimmed, upper-cased) to FileName and gives its device
  // link. The folder of FileName is created first, also when no driver matches. Images are only
  // written inside the program's folder tree or the engine set-up's driver-image folder, and an
  // existing file is replaced only by a complete new one: false when there is no such driver, the
  // file lies elsewhere, or the image could not be written.
  bool ExtractDriver(const std::string& name, const std::string& fileName, std::string& deviceLink) const;
  bool GetDeviceLink(const std::string& name, std::string& deviceLink) const;

  std::string BaseFolder;
  std::vector<TDriverRec> Drivers;

 private:
  const TDriverRec* Find(const std::string& name) const;
};

// True when Path lies inside Folder (both with "\" or "/"), letter case ignored, and no part of
// Path is "..".
bool PathInsideFolder(const std::string& path, const std::string& folder);
// True when a driver image may be written or deleted at Path: inside the program folder or the
// driver-image folder of the engine set-up.
bool DriverImagePathAllowed(const std::string& path);

}  // namespace ytk
