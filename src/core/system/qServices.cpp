// The registry side of the service manager, sorting and the state texts.
#include "core/system/qServices.h"

#include <memory>

#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"

namespace ytk {

namespace {

// Reads services and drivers straight from the registry into the Services list, sorts that list,
// and deletes the keys of entries that share an image file. LoadFromRegistry refills the list;
// Sort and DeleteServiceKeysByFile work on whatever was loaded last. The start type and display
// name methods go to the registry by service name and leave the list alone. They turn registry
// errors into plain results such as -1, false or an empty text.
const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

std::string ServiceKey(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

// A missing or unreadable value that makes ReadString throw becomes an empty text, so one bad
// value does not cost the whole entry.
std::string ReadTextOrEmpty(TRegistry& reg, const std::string& name) {
  try {
    return reg.ReadString(name);
  } catch (const ERegistryException&) {
    return std::string();
  }
}

const std::string& Column(const TServiceInfo& s, int column) {
  switch (column) {
    case 0: return s.Name;
    case 1: return s.DisplayName;
    case 2: return s.StateText;
    case 3: return s.ImagePath;
    case 4: return s.Group;
    default: return s.Dependencies;
  }
}

}  // namespace

std::string ServiceStateText(uint32_t state) {
  switch (state) {
    case 1: return "$YTK0475";
    case 2: return "$YTK0096";
    case 3: return "$YTK0095";
    case 4: return "$YTK0884";
    case 5: return "$YTK0097";
    case 6: return "$YTK0094";
    case 7: return "$YTK0151";
    default: return "??";
  }
}

// The masks are tested bit by bit, and 0x3B is 0x30 and 0x0B together. A type of 0x110 passes kind
// 0 (0x110 & 0x30 = 0x10), while 0x20 fails kind 1 (0x20 & 0x0B = 0).
uint32_t ServiceKindMask(int kind) {
  switch (kind) {
    case 0: return 0x30;
    case 1: return 0x0B;
    default: return 0x3B;
  }
}

// For "@drv.dll,-101" the first comma is at 8, so the file is the 7 characters from 1, "drv.dll",
// and the id is -101 with its sign kept. Without '@' or a comma the outputs stay untouched; with a
// bad number they are written although the result is false.
bool ParseIndirectString(const std::string& value, std::string* file, int* id) {
  if (value.empty() || value[0] != '@') return false;
  const size_t comma = value.find(',');
  if (comma == std::string::npos) return false;
  *file = Trim(value.substr(1, comma - 1));
  int32_t n = 0;
  if (!TryStrToInt(Trim(value.substr(comma + 1)), &n)) n = 0;
  *id = n;
  return n != 0 && !file->empty();
}

TServiceManager::TServiceManager(IRegistryApi& registry, StringLoader loader)
    : registry_(registry), loader_(std::move(loader)) {}

void TServiceManager::LoadFromRegistry(int kind) {
  Services.clear();
  const uint32_t mask = ServiceKindMask(kind);
  std::vector<std::string> names;
  {
    TRegistry reg(registry_);
    reg.SetRootKey(kHkeyLocalMachine);
    // The list was cleared first, so when the key cannot be opened it ends up empty rather than
    // stale.
    if (!reg.OpenKeyReadOnly(kServicesKey)) return;
    reg.GetKeyNames(names);
  }
  for (const std::string& name : names) {
    TRegistry reg(registry_);
    reg.SetRootKey(kHkeyLocalMachine);
    // A key without ImagePath gives no entry, whatever its type.
    if (!reg.OpenKeyReadOnly(ServiceKey(name)) || !reg.ValueExists("ImagePath")) continue;
    TServiceInfo s;
    s.Name = name;
    s.StateText.assign(1, '?');  // (a literal here trips a false -Wrestrict in GCC 12)
    s.DisplayName = ReadTextOrEmpty(reg, "DisplayName");
    s.ImagePath = ReadTextOrEmpty(reg, "ImagePath");
    s.Group = ReadTextOrEmpty(reg, "Group");
    try {
      s.ServiceType = reg.ValueExists("Type") ? reg.ReadInteger("Type") : -1;
    } catch (const ERegistryException&) {
      s.ServiceType = -1;
    }
    // An entry whose type is missing or unreadable is kept for every kind; the test for -1 states
    // that rule apart from the mask.
    if (s.ServiceType == -1 || (static_cast<uint32_t>(s.ServiceType) & mask) != 0) {
      Services.push_back(std::move(s));
    }
  }
}

bool TServiceManager::NameInList(const std::string& name, const TServiceArray& list) {
  for (const auto& s : list) {
    if (SameText(s.Name, name)) return true;
  }
  return false;
}

std::string TServiceManager::ResolveImageFile(const std::string& imagePath, const std::string&) {
  std::string f = ResolveFileFromCommand(imagePath, ".exe");
  // The .exe reading wins only when that file exists; otherwise the .sys reading is returned
  // without a further check.
  if (!DefaultPathEnv().FileExists(f)) f = ResolveFileFromCommand(imagePath, ".sys");
  return f;
}

// True only when a sorts strictly after b, ignoring case, so equal texts are not swapped. A column
// outside 0 to 5 compares as false, which leaves Sort without effect.
bool TServiceManager::CompareServices(const TServiceInfo& a, const TServiceInfo& b, int column) {
  if (column < 0 || column > 5) return false;
  return AnsiLowerCase(Column(a, column)).compare(AnsiLowerCase(Column(b, column))) > 0;
}

void TServiceManager::Sort(int column) {
  // After each outer pass position i holds the smallest text of the rest. Entries with equal texts
  // may still change their relative order, because swaps move entries over a distance.
  for (size_t i = 0; i + 1 < Services.size(); ++i) {
    for (size_t j = i + 1; j < Services.size(); ++j) {
      if (CompareServices(Services[i], Services[j], column)) std::swap(Services[i], Services[j]);
    }
  }
}

void TServiceManager::DeleteServiceKeysByFile(const std::string& fileName) {
  const std::string target = AnsiLowerCase(NormalizePath(fileName));
  // An empty target would match every entry whose own path normalizes to empty.
  if (target.empty()) return;
  const std::string sysFolder = AnsiLowerCase(NormalizeFolderPath(DefaultPathEnv().SystemFolder()));
  if (!sysFolder.empty() && StartsText(sysFolder, target)) {
    const std::string base = target.substr(sysFolder.size());
    // The base is what follows the folder prefix, so only files directly in the system folder
    // match; one in a subfolder keeps its folder part and differs.
    if (base == "svchost.exe" || base == "services.exe" || base == "lsass.exe") {
      AddToLog("$YTK3807 " + fileName, 1);
      return;
    }
  }
  try {
    for (const auto& s : Services) {
      if (AnsiLowerCase(NormalizePath(s.ImagePath)) != target) continue;
      TRegistry reg(registry_);
      reg.SetRootKey(kHkeyLocalMachine);
      if (reg.DeleteKey(ServiceKey(s.Name))) AddToLog("$YTK0424 " + s.Name, 1);
    }
  } catch (const std::exception&) {
  }
}

// -1 stands for an empty name, a missing key or value, and a failed read alike. The empty name is
// refused before opening, since ServiceKey("") would point at the Services key itself.
int32_t TServiceManager::GetStartType(const std::string& name) {
  try {
    TRegistry reg(registry_);
    reg.SetRootKey(kHkeyLocalMachine);
    if (name.empty() || !reg.OpenKeyReadOnly(ServiceKey(name)) || !reg.ValueExists("Start")) return -1;
    return reg.ReadInteger("Start");
  } catch (const std::exception&) {
    return -1;
  }
}

bool TServiceManager::SetStartType(const std::string& name, int32_t value) {
  try {
    TRegistry reg(registry_);
    reg.SetRootKey(kHkeyLocalMachine);
    if (name.empty() || !reg.OpenKey(ServiceKey(name), false)) return false;
    reg.WriteInteger("Start", value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TServiceManager::GetDisplayName(const std::string& name) {
  std::string value;
  try {
    TRegistry reg(registry_);
    reg.SetRootKey(kHkeyLocalMachine);
    if (name.empty() || !reg.OpenKeyReadOnly(ServiceKey(name)) || !reg.ValueExists("DisplayName")) {
      return std::string();
    }
    // Stored before the resource lookup, so the raw text is still returned when there is no
    // loader, the text is not indirect, the resource is empty or the loader throws a standard
    // exception.
    value = reg.ReadString("DisplayName");
    std::string file;
    int id = 0;
    if (loader_ && ParseIndirectString(value, &file, &id)) {
      // Resources are numbered positively; "-101" names resource 101.
      std::string text = loader_(file, id < 0 ? -id : id);
      if (!text.empty()) value = text;
    }
  } catch (const std::exception&) {
  }
  return value;
}

}  // namespace ytk
