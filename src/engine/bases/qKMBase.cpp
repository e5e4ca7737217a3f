// The driver-image base.
#include "engine/bases/qKMBase.h"

#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "engine/qRemovalSettings.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"

namespace ytk {

namespace {

// Keeps driver images in memory and writes one of them to disk on request. LoadBase unwraps the
// base file, checks its version and hands the bytes after the header to ReadDriverRecords, which
// fills Drivers; WriteDriverRecords produces the same layout. Look-ups go through Find, so they
// answer nothing until LoadBase has run. ExtractDriver passes the target path through
// DriverImagePathAllowed before it touches the disk.
bool ReadText8(ByteView body, uint64_t& pos, std::string& text) {
  uint8_t len;
  if (!body.U8(pos, &len) || len == 0) return false;
  const uint8_t* p = body.Need(pos + 1, len);
  if (!p) return false;
  text.assign(reinterpret_cast<const char*>(p), len);
  pos += 1 + static_cast<uint64_t>(len);
  return true;
}

// Swaps characters one for one, so the result has the length of the input and an index found in it
// also fits the original string.
std::string Slashed(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c == '/') c = '\\';
  return r;
}

}  // namespace

// A record is name, link, Extra, image size and image. A name of 4, a link of 5 and an image of
// 100 bytes take 5 + 6 + 8 + 100 = 119 bytes. Only whole records are appended, and a count of zero
// or less reads nothing and succeeds.
bool ReadDriverRecords(ByteView body, int32_t count, std::vector<TDriverRec>& drivers) {
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    TDriverRec d;
    uint32_t size;
    if (!ReadText8(body, pos, d.Name) || !ReadText8(body, pos, d.DeviceLink)) return false;
    if (!body.U32(pos, &d.Extra) || !body.U32(pos + 4, &size)) return false;
    pos += 8;
    // The size comes from the file, so it is bounded before any bytes are requested or copied.
    if (size < 1 || size > kMaxDriverImageBytes) return false;
    const uint8_t* img = body.Need(pos, size);
    if (!img) return false;
    d.Image.assign(reinterpret_cast<const char*>(img), size);
    pos += size;
    d.Name = Trim(d.Name);
    d.DeviceLink = Trim(d.DeviceLink);
    drivers.push_back(std::move(d));
  }
  return true;
}

// On failure the body still holds the records written before the refused one, so use it only after
// true.
bool WriteDriverRecords(const std::vector<TDriverRec>& drivers, std::string& body, std::string* error) {
  body.clear();
  for (const TDriverRec& d : drivers) {
    if (d.Name.empty() || d.Name.size() > 255 || d.DeviceLink.empty() || d.DeviceLink.size() > 255) {
      if (error) *error = "driver \"" + d.Name + "\": name and device link need 1 to 255 characters";
      return false;
    }
    if (d.Image.empty() || d.Image.size() > kMaxDriverImageBytes) {
      if (error) *error = "driver \"" + d.Name + "\": the image must have 1 byte to 64 MiB";
      return false;
    }
    body.push_back(static_cast<char>(d.Name.size()));
    body += d.Name;
    body.push_back(static_cast<char>(d.DeviceLink.size()));
    body += d.DeviceLink;
    PutU32(body, d.Extra);
    PutU32(body, static_cast<uint32_t>(d.Image.size()));
    body += d.Image;
  }
  return true;
}

bool TKMBase::LoadBase() {
  Drivers.clear();
  std::string stream;
  TBaseHeader h;
  if (LoadBaseFile(BaseFolder + "krnldrv.ytk", 1, stream, &h) != TBaseLoad::kOk) return false;
  if (!BaseVersionAccepted(Real48ToDouble(h.MinVersion))) return false;
  return ReadDriverRecords(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, Drivers);
}

const TDriverRec* TKMBase::Find(const std::string& name) const {
  std::string key = AnsiUpperCase(Trim(name));
  // The comparison is exact and the first match wins. The pointer refers into Drivers and is good
  // only until that vector changes.
  for (const TDriverRec& d : Drivers)
    if (d.Name == key) return &d;
  return nullptr;
}

bool TKMBase::GetDeviceLink(const std::string& name, std::string& deviceLink) const {
  deviceLink.clear();
  const TDriverRec* d = Find(name);
  if (!d) return false;
  deviceLink = d->DeviceLink;
  return true;
}

bool TKMBase::ExtractDriver(const std::string& name, const std::string& fileName, std::string& deviceLink) const {
  deviceLink.clear();
  // Driver files are loaded into the kernel: never write one outside the program's own tree or
  // the system folder the engine set-up chose for them.
  if (!DriverImagePathAllowed(fileName)) {
    AddToLog("$YTK3722 " + fileName, kLogError);
    return false;
  }
  std::string f = Slashed(fileName);
  size_t slash = f.find_last_of('\\');
  if (slash != std::string::npos) ForceFolders(fileName.substr(0, slash));
  const TDriverRec* d = Find(name);
  if (!d) return false;
  if (!WriteFileReplacing(fileName, d->Image)) {
    AddToLog("$YTK3723 " + fileName, kLogError);
    return false;
  }
  // The link is handed out only once the image is on disk; after any failure the caller holds an
  // empty one.
  deviceLink = d->DeviceLink;
  return true;
}

bool DriverImagePathAllowed(const std::string& path) {
  // Either folder is enough, and an empty folder setting admits nothing.
  return PathInsideFolder(path, RemovalSettings().ProgramFolderLower) || PathInsideFolder(path, DriverImageFolderLower);
}

bool PathInsideFolder(const std::string& path, const std::string& folder) {
  std::string p = Slashed(path);
  std::string f = Slashed(folder);
  if (f.empty()) return false;
  // Without the closing separator the folder "C:\App" would also accept "C:\App2\x.sys".
  if (f.back() != '\\') f += '\\';
  // The path must be longer than the folder, so the folder itself does not count as inside.
  if (p.size() <= f.size() || !SameText(p.substr(0, f.size()), f)) return false;
  // "C:\App\..\x.sys" passes the prefix test yet leads out of the folder, hence the look at each
  // part.
  for (const std::string& part : SplitText(p, "\\"))
    if (part == "..") return false;
  return true;
}

}  // namespace ytk
