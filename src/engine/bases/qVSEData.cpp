// The script-command description base.
#include "engine/bases/qVSEData.h"

#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"

namespace ytk {

namespace {

// Reads and writes the records of the command base. LoadBase unwraps the file, checks its version
// and passes the bytes after the header to ReadVSERecords, which sorts them into groups and
// commands by their leading kind byte. WriteVSERecords lays out the same fields in the same order,
// so a change to one needs the same change in the other.
bool PutText16(std::string& body, const std::string& text, std::string* error) {
  if (text.size() > 0xFFFF) {
    if (error) *error = "a command text is longer than 65535 bytes";
    return false;
  }
  PutU16(body, static_cast<uint16_t>(text.size()));
  body += text;
  return true;
}

// Ids are 32-bit in memory but 16-bit in the base; unchecked, 70000 would be stored as 4464.
bool InRange16(int32_t v) { return v >= 0 && v <= 0xFFFF; }

}  // namespace

bool ReadVSERecords(ByteView body, int32_t count, std::vector<TYTKCmdGroup>& groups,
                    std::vector<TYTKCmdDescr>& commands) {
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t kind;
    if (!body.U8(pos, &kind)) return false;
    ++pos;
    if (kind == 1) {
      uint16_t id, extra;
      TYTKCmdGroup g;
      if (!body.U16(pos, &id) || !body.U16(pos + 2, &extra)) return false;
      pos += 4;
      // A nameless group is a bad record, and the writer refuses one too; commands may have empty
      // texts.
      if (!ReadLenPrefixed16(body, pos, g.Name) || g.Name.empty()) return false;
      g.Id = id;
      // Only the low byte of the two-byte field counts, so 0x0102 reads as 2; the writer masks it
      // the same way.
      g.Extra = extra & 0xFF;
      groups.push_back(std::move(g));
    } else if (kind == 2) {
      uint16_t id, id2;
      uint8_t extra;
      TYTKCmdDescr d;
      if (!body.U16(pos, &id) || !body.U16(pos + 2, &id2) || !body.U8(pos + 4, &extra)) return false;
      pos += 5;
      uint32_t extra2;
      if (!ReadLenPrefixed16(body, pos, d.CommandName) || !ReadLenPrefixed16(body, pos, d.Text2) || !ReadLenPrefixed16(body, pos, d.Text3) ||
          !ReadLenPrefixed16(body, pos, d.Text4) || !body.U32(pos, &extra2))
        return false;
      pos += 4;
      d.Id = id;
      d.Id2 = id2;
      d.Extra = extra;
      d.Extra2 = static_cast<int32_t>(extra2);
      commands.push_back(std::move(d));
    }
    // Any other kind is a record of that one byte.
  }
  return true;
}

// On false the body may hold the records written so far, so it is usable only after true. A kind
// other than 1 or 2 writes just its kind byte.
bool WriteVSERecords(const std::vector<TVSERecord>& records, std::string& body, std::string* error) {
  body.clear();
  for (const TVSERecord& r : records) {
    body.push_back(static_cast<char>(r.Kind));
    if (r.Kind == 1) {
      if (!InRange16(r.Group.Id) || r.Group.Name.empty()) {
        if (error) *error = "a command group needs an id of 0 to 65535 and a name";
        return false;
      }
      PutU16(body, static_cast<uint16_t>(r.Group.Id));
      PutU16(body, static_cast<uint16_t>(r.Group.Extra & 0xFF));
      if (!PutText16(body, r.Group.Name, error)) return false;
    } else if (r.Kind == 2) {
      const TYTKCmdDescr& d = r.Command;
      if (!InRange16(d.Id) || !InRange16(d.Id2)) {
        if (error) *error = "command ids must be 0 to 65535";
        return false;
      }
      PutU16(body, static_cast<uint16_t>(d.Id));
      PutU16(body, static_cast<uint16_t>(d.Id2));
      body.push_back(static_cast<char>(d.Extra & 0xFF));
      if (!PutText16(body, d.CommandName, error) || !PutText16(body, d.Text2, error) ||
          !PutText16(body, d.Text3, error) || !PutText16(body, d.Text4, error))
        return false;
      PutU32(body, static_cast<uint32_t>(d.Extra2));
    }
  }
  return true;
}

bool TVSEData::LoadBase() {
  Groups.clear();
  Commands.clear();
  std::string stream;
  TBaseHeader h;
  // The name is joined without adding a separator, so BaseFolder has to bring its own.
  if (LoadBaseFile(BaseFolder + "vse_ru.ytk", 2, stream, &h) != TBaseLoad::kOk) return false;
  // Checked before any record is read, so a base that needs a newer program leaves both arrays
  // empty.
  if (!BaseVersionAccepted(Real48ToDouble(h.MinVersion))) return false;
  return ReadVSERecords(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, Groups, Commands);
}

}  // namespace ytk
