// The file-count thread's walk and its report cadence over a lister that invents folders.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "app/scan/uFileCountThread.h"

namespace ytk::app {
namespace {

using Report = std::tuple<bool, int64_t, int64_t>;

struct FakeTree {
  std::map<std::string, std::vector<TCountEntry>> folders;
  bool List(const std::string& folder, std::vector<TCountEntry>& out) const {
    auto it = folders.find(folder);
    if (it == folders.end()) return false;
    out = it->second;
    return true;
  }
  void Files(const std::string& folder, int n, const char* ext) {
    for (int i = 0; i < n; ++i) folders[folder].push_back({"f" + std::to_string(i) + ext, 0x20});
  }
};

TScanFilter DangerousTypes() {
  TScanFilter f;
  f.DangerousTypesMode = true;
  return f;
}

std::vector<Report> CountReports(const FakeTree& tree, std::vector<TCountRoot> roots, TScanFilter filter,
                        std::function<void(TFileCountThread&, const Report&)> onReport = nullptr) {
  std::vector<Report> reports;
  TFileCountThread* self = nullptr;
  TFileCountThread t(
      std::move(roots), std::move(filter),
      [&tree](const std::string& folder, std::vector<TCountEntry>& e) { return tree.List(folder, e); },
      [&](bool finished, int64_t files, int64_t entries) {
        reports.emplace_back(finished, files, entries);
        if (onReport) onReport(*self, reports.back());
      });
  self = &t;
  t.Execute();
  return reports;
}

TEST(FileCountThread, ReportsAtStartEvery300AndAtTheEnd) {
  FakeTree tree;
  tree.Files("C:\\a\\", 650, ".exe");
  EXPECT_EQ(CountReports(tree, {{"C:\\a\\", true}}, DangerousTypes()),
            (std::vector<Report>{{false, 0, 0}, {false, 300, 300}, {false, 600, 600}, {true, 650, 650}}));
}

TEST(FileCountThread, FilteredFilesAreNotCountedButRepeatTheReportAtAMultiple) {
  FakeTree tree;
  tree.Files("C:\\a\\", 300, ".exe");
  tree.folders["C:\\a\\"].push_back({"x.txt", 0x20});
  tree.folders["C:\\a\\"].push_back({"y.txt", 0x20});
  tree.folders["C:\\a\\"].push_back({"z.com", 0x20});
  EXPECT_EQ(CountReports(tree, {{"C:\\a\\", true}}, DangerousTypes()),
            (std::vector<Report>{
                {false, 0, 0}, {false, 300, 300}, {false, 300, 301}, {false, 300, 302}, {true, 301, 303}}));
  // Before the first counted file every filtered entry reports with 0.
  FakeTree txt;
  txt.Files("C:\\t\\", 2, ".txt");
  EXPECT_EQ(CountReports(txt, {{"C:\\t\\", true}}, DangerousTypes()),
            (std::vector<Report>{{false, 0, 0}, {false, 0, 1}, {false, 0, 2}, {true, 0, 2}}));
}

TEST(FileCountThread, SubfoldersByRecursionAttributesAndDots) {
  FakeTree tree;
  tree.folders["C:\\a\\"] = {{".", 0x10}, {"..", 0x10}, {"sub", 0x10}, {"link", 0x410}, {"dev", 0x50}, {"a.exe", 0x20}};
  tree.Files("C:\\a\\sub\\", 2, ".dll");
  tree.Files("C:\\a\\link\\", 5, ".dll");
  tree.Files("C:\\a\\dev\\", 5, ".dll");
  auto last = [](const std::vector<Report>& r) { return r.back(); };
  EXPECT_EQ(last(CountReports(tree, {{"C:\\a\\", true}}, DangerousTypes())), Report(true, 3, 8));
  EXPECT_EQ(last(CountReports(tree, {{"C:\\a\\", false}}, DangerousTypes())), Report(true, 1, 6));
  // A folder that cannot be listed counts nothing; the others still do.
  EXPECT_EQ(last(CountReports(tree, {{"C:\\gone\\", true}, {"C:\\a\\sub\\", true}}, DangerousTypes())), Report(true, 2, 2));
}

TEST(FileCountThread, StopEndsTheWalkWithAFinalReport) {
  FakeTree tree;
  tree.Files("C:\\a\\", 900, ".exe");
  auto reports = CountReports(tree, {{"C:\\a\\", true}, {"C:\\a\\", true}}, DangerousTypes(),
                     [](TFileCountThread& t, const Report& r) {
                       if (std::get<1>(r) == 300) t.RequestStop();
                     });
  EXPECT_EQ(reports, (std::vector<Report>{{false, 0, 0}, {false, 300, 300}, {true, 300, 301}}));
}

TEST(FileCountThread, NothingCheckedGivesTwoReportsOfZero) {
  FakeTree tree;
  EXPECT_EQ(CountReports(tree, {}, DangerousTypes()), (std::vector<Report>{{false, 0, 0}, {true, 0, 0}}));
}

TEST(FileCountThread, RunsOnItsOwnThreadAndJoinsOnDestruction) {
  FakeTree tree;
  tree.Files("C:\\a\\", 10, ".exe");
  std::mutex m;
  std::vector<Report> reports;
  {
    TFileCountThread t(
        {{"C:\\a\\", true}}, DangerousTypes(),
        [&tree](const std::string& folder, std::vector<TCountEntry>& e) { return tree.List(folder, e); },
        [&](bool finished, int64_t files, int64_t entries) {
          std::lock_guard<std::mutex> lock(m);
          reports.emplace_back(finished, files, entries);
        });
    t.Start();
  }
  std::lock_guard<std::mutex> lock(m);
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::get<0>(reports.back()));
}

}  // namespace
}  // namespace ytk::app
