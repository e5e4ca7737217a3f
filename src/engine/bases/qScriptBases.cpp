// The script bases.
#include "engine/bases/qScriptBases.h"

#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/qAVKernel.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"

namespace ytk {

namespace {

// Script names and texts are never empty.
bool ReadText16(ByteView body, uint64_t& pos, std::string& text) {
  return ReadLenPrefixed16(body, pos, text) && !text.empty();
}

bool PutText16(std::string& body, const std::string& text, std::string* error) {
  if (text.empty() || text.size() > 0xFFFF) {
    if (error) *error = "a script name or text must have 1 to 65535 bytes";
    return false;
  }
  PutU16(body, static_cast<uint16_t>(text.size()));
  body += text;
  return true;
}

}  // namespace

bool ReadSysChkScripts(ByteView body, int32_t count, std::vector<TYTKSysChkScript>& scripts) {
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    TYTKSysChkScript s;
    if (!ReadText16(body, pos, s.Name) || !ReadText16(body, pos, s.Script)) return false;
    scripts.push_back(std::move(s));
  }
  return true;
}

bool WriteSysChkScripts(const std::vector<TYTKSysChkScript>& scripts, std::string& body, std::string* error) {
  body.clear();
  for (const TYTKSysChkScript& s : scripts)
    if (!PutText16(body, s.Name, error) || !PutText16(body, s.Script, error)) return false;
  return true;
}

bool ReadCustomScripts(ByteView body, int32_t count, std::vector<TYTKCustomScript>& scripts) {
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    TYTKCustomScript s;
    uint16_t id;
    if (!body.U16(pos, &id)) return false;
    pos += 2;
    s.Id = id;
    if (!ReadText16(body, pos, s.Name) || !ReadText16(body, pos, s.Script)) return false;
    scripts.push_back(std::move(s));
  }
  return true;
}

bool WriteCustomScripts(const std::vector<TYTKCustomScript>& scripts, std::string& body, std::string* error) {
  body.clear();
  for (const TYTKCustomScript& s : scripts) {
    if (s.Id < 0 || s.Id > 0xFFFF) {
      if (error) *error = "a wizard script id must be 0 to 65535";
      return false;
    }
    PutU16(body, static_cast<uint16_t>(s.Id));
    if (!PutText16(body, s.Name, error) || !PutText16(body, s.Script, error)) return false;
  }
  return true;
}

bool TScriptBase::LoadBase() {
  Scripts.clear();
  std::string file = BaseFolder + fileName_;
  std::string stream;
  TBaseHeader h;
  // A file of the base folder whose records do not read is named and the built-in base used.
  for (bool builtInOnly : {false, true}) {
    bool fromFolder = false;
    Scripts.clear();
    if (!LoadBaseFileKeepingErrors(file, rowGroup_, stream, &h, LoadErrors, builtInOnly, &fromFolder)) return false;
    if (!CheckBaseVersionKeepingErrors(h, file, LoadErrors)) return false;
    if (ReadSysChkScripts(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, Scripts)) return true;
    if (!fromFolder) break;
    LogFolderBaseRejected(file, TFolderBaseRejection::kDamaged);
  }
  // A damaged record ends the read with the damaged-base text: the records before it are kept,
  // no empty ones, and nothing is raised to the caller.
  AddLoadError(LoadErrors, BaseDamagedText(file));
  return false;
}

bool TCustomScripts::LoadBase(const std::string& path) {
  Scripts.clear();
  std::string stream;
  TBaseHeader h;
  // Only the caller's file name counts; a newer copy is looked for in the program's own base
  // folder, never in a folder the caller names.
  const std::string file = BaseFolder + ExtractFileName(path);
  for (bool builtInOnly : {false, true}) {
    bool fromFolder = false;
    Scripts.clear();
    if (LoadBaseFile(file, 4, stream, &h, builtInOnly, &fromFolder) != TBaseLoad::kOk) return false;
    if (!BaseVersionAccepted(Real48ToDouble(h.MinVersion))) return false;
    if (ReadCustomScripts(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, Scripts)) return true;
    if (!fromFolder) break;
    LogFolderBaseRejected(file, TFolderBaseRejection::kDamaged);
  }
  return false;
}

}  // namespace ytk
