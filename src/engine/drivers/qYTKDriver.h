// The main kernel driver's front-end: its file and demand-start service, load and unload, the
// registration of the program as its client, and its fourteen requests (service table, kernel
// memory, SYSENTER and IDT registers, driver dispatch tables). The partner edition's variant
// sends the same requests to the partner product's driver. Also the names of the 28 kinds of
// driver request.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/drivers/qDriverService.h"

namespace ytk {

// Status of a request that found the driver not loaded.
constexpr uint32_t kDriverNotLoadedStatus = 0xF00001;

// IRP_MJ_CREATE (0) to IRP_MJ_PNP (27), as the dispatch-table check prints them.
extern const std::array<const char*, driverv1::kIrpMajorCount> kIrpMajorNames;

class TYTKDriver : public TDriverService {
 public:
  // Names from the machine (seed 1), device "\\.\YtkKernelDeviceLink".
  TYTKDriver();

  virtual bool IsUsable();
  // Writes the image "YTK" and registers the demand-start service "YTK Kernel Driver".
  virtual bool Install();
  virtual bool Load();
  // Loaded := 0 whatever the system answers; true when it answered 0.
  virtual bool Unload();
  // Removes the service key and the driver file.
  virtual bool Uninstall();
  // The function number the driver takes for Fn.
  virtual uint32_t FunctionCode(uint32_t fn);

  // Every request answers false or 0 at once, without opening the device, while Loaded is 0.
  virtual uint32_t GetSDTAddress();
  virtual uint32_t GetServiceTableAddress();
  virtual uint32_t GetServiceCount();
  virtual uint32_t GetServiceEntry(uint32_t index);
  virtual bool SetServiceEntry(uint32_t index, uint32_t address);
  // Sends the text (cut at 249 characters) and shows the answer dword in an information box,
  // whatever the outcome.
  virtual bool DebugQuery(const std::string& text);
  // Copies at most Length bytes of what the driver returned to Dest, which holds Length bytes.
  virtual bool ReadKernelMemory(void* dest, uint32_t address, uint32_t length);
  // At most 501 bytes; longer data is refused before the device is opened.
  virtual bool WriteKernelMemory(const void* data, uint32_t address, uint32_t length);
  virtual uint32_t GetSysenterAddress();
  virtual bool SetSysenterAddress(uint32_t address);
  virtual bool GetIDTRegister(driverv1::TIDTRegister& dest);
  virtual bool RegisterClient();
  // As ReadKernelMemory for at most 5001 bytes; longer reads are refused before the open.
  virtual bool ReadKernelMemoryBlock(void* dest, uint32_t address, uint32_t length);
  // The 28 dispatch routines of the named driver object (at most 2499 characters). Entries the
  // driver did not return stay as they were.
  virtual bool GetDriverDispatchTable(const std::string& objectName, driverv1::TDispatchTable& dest);

 protected:
  // Builds the request with the shifted function number; Loaded was checked by the caller.
  TDriverReply Request(const driverv1::TRequest& request, bool recordStatus);
  uint32_t DwordQuery(uint32_t fn, uint32_t value, bool recordStatus);
  bool ReadMemory(uint32_t fn, void* dest, uint32_t address, uint32_t length);
};

// The partner edition: the partner product's driver, already running, under "\\.\tmrq007" with
// every function number moved up by 16. Install, Unload and Uninstall do nothing and answer
// true; Load answers true; Loaded stays 1.
class TYTKDriverLox : public TYTKDriver {
 public:
  TYTKDriverLox();
  bool Install() override;
  bool Load() override;
  bool Unload() override;
  bool Uninstall() override;
  uint32_t FunctionCode(uint32_t fn) override;
};

// How the information box of DebugQuery is shown: the program's message box on Windows, nothing
// natively. Tests replace it; null restores the default.
using TDriverInfoBox = void (*)(const std::string& text);
TDriverInfoBox SetDriverInfoBox(TDriverInfoBox box);

}  // namespace ytk
