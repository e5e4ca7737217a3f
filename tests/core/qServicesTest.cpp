// The registry walk, start type, display names and sorting of the service manager, over the
// in-memory registry.
#include "core/system/qServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry/qRegistry.h"

namespace {

// Runs TServiceManager over a registry held in memory, so the machine's own services stay
// untouched. The fixture writes service keys through short-lived TRegistry objects, and the
// manager reads them back through the same api_. The sorting and delete-by-image tests fill the
// public Services list themselves instead of walking the registry. Resource strings come from a
// stub that records each lookup in loads_.
const char kServices[] = "SYSTEM\\CurrentControlSet\\Services\\";

class ServicesRegistry : public ::testing::Test {
 protected:
  // A null image, a negative type or a null display leaves that value out, which is how incomplete
  // entries are made. A second call with the same name reopens the key and overwrites the values
  // passed.
  void Key(const std::string& name, const char* image, int type, const char* display = nullptr) {
    ytk::TRegistry reg(api_);
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    ASSERT_TRUE(reg.OpenKey(kServices + name, true));
    if (image) reg.WriteExpandString("ImagePath", image);
    if (type >= 0) reg.WriteInteger("Type", type);
    if (display) reg.WriteString("DisplayName", display);
    reg.WriteString("Group", "grp");
  }
  bool Exists(const std::string& name) {
    ytk::TRegistry reg(api_);
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    return reg.KeyExists(kServices + name);
  }

  // Declared before sm_ because members are built in this order, and sm_ is handed api_ when it is
  // made.
  ytk::MemRegistryApi api_;
  std::vector<std::pair<std::string, int>> loads_;
  ytk::TServiceManager sm_{api_, [this](const std::string& file, int id) {
                             loads_.emplace_back(file, id);
                             return id == 101 ? std::string("Resolved name") : std::string();
                           }};
};

std::vector<std::string> Names(const ytk::TServiceArray& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.Name);
  return out;
}

TEST_F(ServicesRegistry, WalkFiltersByKindAndKeepsUntypedEntries) {
  Key("aDrv", "system32\\drivers\\a.sys", 1);
  Key("bSvc", "C:\\b.exe", 16, "B service");
  Key("cNoType", "C:\\c.exe", -1);
  Key("dNoImage", nullptr, 16);
  Key("eShared", "C:\\e.exe -k x", 32);
  // Kind 0 takes the service types 16 and 32, kind 1 the driver type 1, kind 2 both. cNoType is in
  // every row since its type is unknown, dNoImage in none although its 16 would pass.
  struct Row {
    int kind;
    std::vector<std::string> names;
  } rows[] = {{0, {"bSvc", "cNoType", "eShared"}}, {1, {"aDrv", "cNoType"}},
              {2, {"aDrv", "bSvc", "cNoType", "eShared"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    sm_.LoadFromRegistry(row.kind);
    EXPECT_EQ(Names(sm_.Services), row.names);
  }
  sm_.LoadFromRegistry(2);
  // Index 2 is cNoType, after aDrv and bSvc. The registry holds no running state, hence "?" and 0.
  const auto& c = sm_.Services[2];
  EXPECT_EQ(c.ServiceType, -1);
  EXPECT_EQ(c.StateText, "?");
  EXPECT_EQ(c.CheckResult, 0);
  EXPECT_EQ(c.CurrentState, 0u);
  EXPECT_EQ(c.Group, "grp");
  EXPECT_EQ(sm_.Services[1].DisplayName, "B service");
  EXPECT_EQ(sm_.Services[0].ImagePath, "system32\\drivers\\a.sys") << "stored, not resolved";
  EXPECT_EQ(api_.OpenHandleCount(), 0u);
}

TEST_F(ServicesRegistry, StartTypeOfMissingServiceCreatesNothing) {
  Key("svc", "C:\\s.exe", 16);
  EXPECT_EQ(sm_.GetStartType("svc"), -1) << "no Start value yet";
  EXPECT_TRUE(sm_.SetStartType("svc", 3));
  EXPECT_EQ(sm_.GetStartType("svc"), 3);
  EXPECT_EQ(sm_.GetStartType("nosuch"), -1);
  EXPECT_FALSE(sm_.SetStartType("nosuch", 2));
  EXPECT_FALSE(Exists("nosuch"));
  EXPECT_FALSE(sm_.SetStartType("", 2)) << "never the Services key itself";
}

TEST_F(ServicesRegistry, DisplayNamesResolveIndirectStrings) {
  // Blanks and the minus sign are dropped from the second row, so the loader gets C:\res.dll and
  // 101. Number 7 is asked for but yields nothing, and the stored text stays. Number 0 and the
  // missing comma never reach the loader, hence two lookups for five rows.
  struct Row {
    const char* name;
    const char* stored;
    std::string want;
  } rows[] = {
      {"plain", "Plain name", "Plain name"},
      {"indirect", "@ C:\\res.dll , -101", "Resolved name"},
      {"no such resource", "@C:\\res.dll,-7", "@C:\\res.dll,-7"},
      {"number zero", "@C:\\res.dll,0", "@C:\\res.dll,0"},
      {"no comma", "@C:\\res.dll", "@C:\\res.dll"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Key("d", "x.exe", 16, row.stored);
    EXPECT_EQ(sm_.GetDisplayName("d"), row.want);
  }
  ASSERT_EQ(loads_.size(), 2u) << "only well-formed references are looked up";
  EXPECT_EQ(loads_[0], std::make_pair(std::string("C:\\res.dll"), 101));
  EXPECT_EQ(sm_.GetDisplayName("nosuch"), "");
}

TEST_F(ServicesRegistry, SortIgnoresCaseByEveryColumn) {
  auto mk = [](const char* n, const char* d, const char* st, const char* img, const char* g,
               const char* dep) {
    ytk::TServiceInfo s;
    s.Name = n, s.DisplayName = d, s.StateText = st, s.ImagePath = img, s.Group = g,
    s.Dependencies = dep;
    return s;
  };
  // Mixed case exposes a case-sensitive compare: by display name it would put Charlie before alpha
  // and give A, b, c instead of b, c, A. Columns 6 and -1 sort by nothing and keep this order.
  const ytk::TServiceArray base = {mk("b", "alpha", "z", "C:\\B", "g2", "x"),
                                   mk("A", "Charlie", "y", "c:\\a", "G1", "z"),
                                   mk("c", "bravo", "x", "C:\\C", "g3", "Y")};
  struct Row {
    int column;
    std::vector<std::string> names;
  } rows[] = {{0, {"A", "b", "c"}}, {1, {"b", "c", "A"}}, {2, {"c", "A", "b"}},
              {3, {"A", "b", "c"}}, {4, {"A", "b", "c"}}, {5, {"b", "c", "A"}},
              {6, {"b", "A", "c"}}, {-1, {"b", "A", "c"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.column);
    sm_.Services = base;
    sm_.Sort(row.column);
    EXPECT_EQ(Names(sm_.Services), row.names);
  }
  EXPECT_TRUE(ytk::TServiceManager::NameInList("B", base));
  EXPECT_FALSE(ytk::TServiceManager::NameInList("", base));
}

TEST_F(ServicesRegistry, StateTextsAndKindMasks) {
  const char* want[] = {"??", "$YTK0475", "$YTK0096", "$YTK0095", "$YTK0884",
                        "$YTK0097", "$YTK0094", "$YTK0151", "??"};
  for (uint32_t st = 0; st <= 8; ++st) EXPECT_EQ(ytk::ServiceStateText(st), want[st]) << st;
  // 0x30 is own-process 0x10 plus shared 0x20, 0x0B the driver bits 1, 2 and 8, and 0x3B their
  // union.
  EXPECT_EQ(ytk::ServiceKindMask(0), 0x30u);
  EXPECT_EQ(ytk::ServiceKindMask(1), 0x0Bu);
  EXPECT_EQ(ytk::ServiceKindMask(2), 0x3Bu);
}

}  // namespace

namespace {

TEST(ServicesKeysByFile, DeletesOnlyTheKeysOfThatImage) {
  ytk::MemRegistryApi api;
  ytk::TServiceManager sm(api, nullptr);
  for (const char* n : {"one", "two", "other"}) {
    ytk::TRegistry reg(api);
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    // The Enum sub-key gives each service key a child, so the deletion has to remove a whole tree.
    ASSERT_TRUE(reg.OpenKey(std::string(kServices) + n + "\\Enum", true));
    ytk::TServiceInfo s;
    s.Name = n;
    s.ImagePath = std::string(n) == "other" ? "C:\\Tools\\good.exe" : "C:\\Tools\\BAD.exe";
    sm.Services.push_back(s);
  }
  sm.DeleteServiceKeysByFile("c:\\tools\\bad.exe");
  ytk::TRegistry reg(api);
  reg.SetRootKey(ytk::kHkeyLocalMachine);
  EXPECT_FALSE(reg.KeyExists(std::string(kServices) + "one"));
  EXPECT_FALSE(reg.KeyExists(std::string(kServices) + "two"));
  EXPECT_TRUE(reg.KeyExists(std::string(kServices) + "other"));
  sm.DeleteServiceKeysByFile("");
  EXPECT_TRUE(reg.KeyExists(std::string(kServices) + "other")) << "an empty name matches nothing";
}

}  // namespace
