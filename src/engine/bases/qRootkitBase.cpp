// The keylogger and rootkit bases.
#include "engine/bases/qRootkitBase.h"

#include "core/text/qText.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"

namespace ytk {

namespace {

// Loads two small lookup tables, a list of module names and the export and named settings of the
// rootkit checks, and can write both formats. Each LoadBase empties its lists, lets OpenBase
// unwrap the file and check its version, and passes the bytes after the header to a record reader.
// The readers normalise text while loading, which the look-ups IndexOf and GetSetupValue build on.
// Neither body stores its own record counts; the readers take them from the header.
bool PutText16(std::string& body, const std::string& text, const char* what, std::string* error) {
  if (text.size() > 0xFFFF) {
    if (error) *error = std::string(what) + " is longer than 65535 bytes";
    return false;
  }
  PutU16(body, static_cast<uint16_t>(text.size()));
  body += text;
  return true;
}

// Steps every reader of these two bases runs: the entry, its unwrap, magic and version. They
// keep no error texts, so a failure shows only in the result.
bool OpenBase(const std::string& fileName, std::string& stream, TBaseHeader* h) {
  if (LoadBaseFile(fileName, 0, stream, h) != TBaseLoad::kOk) return false;
  return BaseVersionAccepted(Real48ToDouble(h->MinVersion));
}

}  // namespace

// A record is a length byte, the name and a 16-bit number, so a name of 9 characters takes 12
// bytes. The length is tested before trimming.
bool ReadKeyloggerBody(ByteView body, int32_t count, std::vector<TKeyloggerModule>& modules) {
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t len;
    if (!body.U8(pos, &len) || len == 0) return false;
    const uint8_t* name = body.Need(pos + 1, len);
    uint16_t number;
    if (!name || !body.U16(pos + 1 + len, &number)) return false;
    modules.push_back({Trim(std::string(reinterpret_cast<const char*>(name), len)), number});
    pos += 3 + static_cast<uint64_t>(len);
  }
  return true;
}

// Names are stored as given; trimming happens only on reading. After a failure the body holds just
// the records before the refused one.
bool WriteKeyloggerBody(const std::vector<TKeyloggerModule>& modules, std::string& body, std::string* error) {
  body.clear();
  for (const TKeyloggerModule& m : modules) {
    if (m.Name.empty() || m.Name.size() > 255) {
      if (error) *error = "module name \"" + m.Name + "\" must have 1 to 255 characters";
      return false;
    }
    body.push_back(static_cast<char>(m.Name.size()));
    body += m.Name;
    PutU16(body, m.Number);
  }
  return true;
}

bool ReadRootkitBody(ByteView body, int32_t dllCount, int32_t setupCount, std::vector<TRootkitDLLSetup>& dlls,
                     std::vector<TRootkitSetup>& setups) {
  uint64_t pos = 0;
  for (int32_t i = 0; i < dllCount; ++i) {
    TRootkitDLLSetup d;
    // Only the DLL name must be present; the four texts after it may be empty.
    if (!ReadLenPrefixed16(body, pos, d.DllName) || d.DllName.empty()) return false;
    if (!ReadLenPrefixed16(body, pos, d.IncludeExports) || !ReadLenPrefixed16(body, pos, d.ExcludeExports) ||
        !ReadLenPrefixed16(body, pos, d.Extra1) || !ReadLenPrefixed16(body, pos, d.Extra2))
      return false;
    d.DllName = Trim(d.DllName);
    d.IncludeExports = Trim(d.IncludeExports);
    d.ExcludeExports = Trim(d.ExcludeExports);
    d.Extra1 = Trim(d.Extra1);
    d.Extra2 = Trim(d.Extra2);
    dlls.push_back(std::move(d));
  }
  // The caller casts an unsigned header field, so 0xFFFFFFFF arrives here as -1 and is refused.
  // DLL records read by then stay in the list.
  if (setupCount < 0) return false;
  for (int32_t i = 0; i < setupCount; ++i) {
    TRootkitSetup s;
    if (!ReadLenPrefixed16(body, pos, s.Name) || s.Name.empty() || !ReadLenPrefixed16(body, pos, s.Value)) return false;
    // Settings are upper-cased once here so that GetSetupValue can compare them exactly. The value
    // is left untouched, blanks included.
    s.Name = AnsiUpperCase(Trim(s.Name));
    setups.push_back(std::move(s));
  }
  return true;
}

// All DLL records come before the settings, with nothing between them. Whoever builds the header
// must put the size of each list there, or the reader cannot tell where the settings begin.
bool WriteRootkitBody(const std::vector<TRootkitDLLSetup>& dlls, const std::vector<TRootkitSetup>& setups,
                      std::string& body, std::string* error) {
  body.clear();
  for (const TRootkitDLLSetup& d : dlls) {
    if (d.DllName.empty()) {
      if (error) *error = "a DLL setup needs a DLL name";
      return false;
    }
    // All five texts are written even when empty, as a bare 16-bit length of 0, because the reader
    // expects five per DLL.
    if (!PutText16(body, d.DllName, "DLL name", error) || !PutText16(body, d.IncludeExports, "export list", error) ||
        !PutText16(body, d.ExcludeExports, "export list", error) || !PutText16(body, d.Extra1, "extra text", error) ||
        !PutText16(body, d.Extra2, "extra text", error))
      return false;
  }
  for (const TRootkitSetup& s : setups) {
    if (s.Name.empty()) {
      if (error) *error = "a setting needs a name";
      return false;
    }
    if (!PutText16(body, s.Name, "setting name", error) || !PutText16(body, s.Value, "setting value", error))
      return false;
  }
  return true;
}

bool TKeyloggerBase::LoadBase() {
  ModuleNames.clear();
  std::string stream;
  TBaseHeader h;
  // The list is already empty at this point, so a file that is missing or too new leaves no names
  // from an earlier load.
  if (!OpenBase(BaseFolder + "keylogger.ytk", stream, &h)) return false;
  return ReadKeyloggerBody(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, ModuleNames);
}

int32_t TKeyloggerBase::IndexOf(const std::string& moduleName) const {
  // The first match wins. The listed names were trimmed on loading but the argument is not, so
  // pass it without surrounding blanks.
  for (size_t i = 0; i < ModuleNames.size(); ++i)
    if (SameText(ModuleNames[i].Name, moduleName)) return static_cast<int32_t>(i);
  return -1;
}

bool TRootkitBase::LoadBase() {
  DLLSetups.clear();
  Setups.clear();
  bool ok = false;
  // The order sets the priority: a later name is tried only when the one before it did not load
  // completely.
  for (const char* name : {"rootkit.ytk", "rk.ytk", "checkrk.ytk"}) {
    std::string stream;
    TBaseHeader h;
    // The record reader depends on the stream and header that OpenBase fills, so it runs only
    // after that succeeded.
    ok = OpenBase(BaseFolder + name, stream, &h) &&
         ReadRootkitBody(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, static_cast<int32_t>(h.Extra),
                         DLLSetups, Setups);
    if (ok) break;
  }
  return ok;
}

// An empty answer can mean either an unknown name or a setting stored with an empty value; callers
// cannot tell the two apart. With duplicate names the first one stored decides.
void TRootkitBase::GetSetupValue(const std::string& name, std::string& value) const {
  value.clear();
  std::string key = AnsiUpperCase(Trim(name));
  for (const TRootkitSetup& s : Setups) {
    if (s.Name == key) {
      value = s.Value;
      return;
    }
  }
}

}  // namespace ytk
