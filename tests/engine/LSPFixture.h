// Winsock catalogue fixtures laid out through the registry class: the same layouts serve the
// in-memory registry and a scratch tree of the real one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/registry/qRegistry.h"
#include "engine/network/qLSP.h"

namespace ytktest {

class LSPFixture {
 public:
  LSPFixture(ytk::RootKey root, std::string params) : root_(root), params_(std::move(params)) {}

  const std::string& Params() const { return params_; }
  std::string Entries(const std::string& cat, int bits) const {
    return params_ + (cat.empty() ? "" : "\\" + cat) +
           (bits == ytk::kLSPBits64 ? "\\Catalog_Entries64" : "\\Catalog_Entries");
  }

  void Catalogs(const std::string& ns, const std::string& proto) {
    ytk::TRegistry r;
    r.RootKey = root_;
    r.OpenKey(params_, true);
    r.WriteString("Current_NameSpace_Catalog", ns);
    r.WriteString("Current_Protocol_Catalog", proto);
  }
  void Count(const std::string& cat, int bits, int32_t n) {
    ytk::TRegistry r;
    r.RootKey = root_;
    r.OpenKey(params_ + "\\" + cat, true);
    r.WriteInteger(bits == ytk::kLSPBits64 ? "Num_Catalog_Entries64" : "Num_Catalog_Entries", n);
  }
  // The stored count; -1 when it is absent or not a number.
  int32_t ReadCount(const std::string& cat, int bits) {
    ytk::TRegistry r;
    r.RootKey = root_;
    if (!r.OpenKeyReadOnly(params_ + "\\" + cat)) return -1;
    try {
      return r.ReadInteger(bits == ytk::kLSPBits64 ? "Num_Catalog_Entries64" : "Num_Catalog_Entries");
    } catch (const ytk::ERegistryException&) {
      return -1;
    }
  }

  static ytk::TLSPGuid Guid(uint8_t tag) {
    ytk::TLSPGuid g{};
    for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<uint8_t>(tag + i);
    return g;
  }

  void NameSpace(const std::string& cat, int bits, const std::string& key, const std::string& display,
                 const std::string& path, uint8_t guidTag, bool enabled = true) {
    ytk::TRegistry r;
    r.RootKey = root_;
    r.OpenKey(Entries(cat, bits) + "\\" + key, true);
    ytk::TLSPGuid g = Guid(guidTag);
    r.WriteBinaryData("ProviderId", g.data(), static_cast<uint32_t>(g.size()));
    r.WriteInteger("SupportedNameSpace", 12);
    r.WriteInteger("Enabled", enabled ? 1 : 0);
    r.WriteInteger("Version", 1);
    r.WriteString("DisplayString", display);
    r.WriteExpandString("LibraryPath", path);
  }

  // The packed item: 260 bytes of ANSI path, then a protocol record with its UTF-16 name at 376.
  static std::string PackedItem(const std::string& path, const std::u16string& name, size_t size = 888) {
    std::string item(size, '\0');
    item.replace(0, std::min<size_t>(path.size(), 259), path.substr(0, 259));
    for (size_t i = 0; i < name.size() && 376 + 2 * i + 1 < size; ++i) {
      item[376 + 2 * i] = static_cast<char>(name[i] & 0xFF);
      item[376 + 2 * i + 1] = static_cast<char>(name[i] >> 8);
    }
    return item;
  }
  void Protocol(const std::string& cat, int bits, const std::string& key, const std::string& path,
                const std::u16string& name, size_t size = 888) {
    ytk::TRegistry r;
    r.RootKey = root_;
    r.OpenKey(Entries(cat, bits) + "\\" + key, true);
    std::string item = PackedItem(path, name, size);
    r.WriteBinaryData("PackedCatalogItem", item.data(), static_cast<uint32_t>(item.size()));
  }

  std::vector<std::string> Keys(const std::string& cat, int bits) {
    ytk::TRegistry r;
    r.RootKey = root_;
    std::vector<std::string> names;
    if (r.OpenKeyReadOnly(Entries(cat, bits))) r.GetKeyNames(names);
    return names;
  }
  std::string PathOf(const std::string& cat, int bits, const std::string& key) {
    ytk::TRegistry r;
    r.RootKey = root_;
    if (!r.OpenKeyReadOnly(Entries(cat, bits) + "\\" + key)) return "<no key>";
    return r.ReadString("LibraryPath");
  }

 private:
  ytk::RootKey root_;
  std::string params_;
};

}  // namespace ytktest
