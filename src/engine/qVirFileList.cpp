// The found-threats list.
#include "engine/qVirFileList.h"

#include <utility>

#include "core/files/qFileIO.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

void TVirFileList::Add(const std::string& file, const std::string& descr, int32_t kind, int32_t code,
                       const TFileIdentity* identity) {
  Modified = true;
  std::string translated = TranslateStr(descr);
  if (Trim(file).empty()) return;
  const bool known = identity && identity->Known;
  for (TVirusRec& r : Items)
    if (r.Kind == kind && r.File == file) {
      if (known) r.Identity = *identity;
      return;
    }
  TVirusRec rec;
  rec.File = file;
  rec.Descr = std::move(translated);
  rec.Kind = kind;
  rec.Code = code;
  if (known) rec.Identity = *identity;
  Items.push_back(std::move(rec));
}

const TFileIdentity* TVirFileList::FoundIdentity(const std::string& file) const {
  for (auto it = Items.rbegin(); it != Items.rend(); ++it)
    if (it->Identity.Known && SameText(it->File, file)) return &it->Identity;
  return nullptr;
}

void TVirFileList::Clear() {
  Items.clear();
  Modified = true;
}

void TVirFileList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Items.erase(Items.begin() + index);
  Modified = true;
}

void TVirFileList::Sort(int32_t column) {
  if (column < 0 || column > 2) return;
  auto after = [column](const TVirusRec& a, const TVirusRec& b) {
    if (column == 2) return a.Kind > b.Kind;
    const std::string& x = column == 0 ? a.File : a.Descr;
    const std::string& y = column == 0 ? b.File : b.Descr;
    // Byte order of the lower-cased texts, not a locale's collation.
    return AnsiLowerCase(x).compare(AnsiLowerCase(y)) > 0;
  };
  for (size_t i = 0; i + 1 < Items.size(); ++i)
    for (size_t j = i + 1; j < Items.size(); ++j)
      if (after(Items[i], Items[j])) std::swap(Items[i], Items[j]);
}

bool TVirFileList::SaveToFile(const std::string& fileName) const {
  std::string text;
  for (const TVirusRec& r : Items) text += r.File + ";" + std::to_string(r.Kind) + ";" + r.Descr + "\r\n";
  return WriteFileReplacing(fileName, text);
}

}  // namespace ytk
