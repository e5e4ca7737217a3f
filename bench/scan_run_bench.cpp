// The scan run as the Start button runs it, under Wine: a generated tree of files (a tenth of
// them ZIP archives, each holding the standard anti-malware test file among other items), with
// archives on. Prints files/s and MB/s of the run and the time to read every file once in the
// same process; then the same run with 100,000 signatures in the main base, and without archives.
// The configurations take turns, [repeats] rounds of a read-once and a scan each; the best of
// each counts. The scan time is the whole Start click; beside it stand the file stage alone
// (from its first log line to the next stage's) and the signature base load alone (the call
// Start makes, timed again by itself after the scan), to show where a larger base costs.
// Usage: tools/wine-run build/win/bench/scan_run_bench.exe [files] [mean KB] [repeats]
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/mainwindow/Unit1.h"
#include "app/shared/uGUIShared.h"
#include "app/scan/uScanRun.h"
#include "archive/ZipWriter.h"
#include "core/runtime/qLogSystem.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"

using namespace ytk;
using Clock = std::chrono::steady_clock;

namespace {

const char kTestFile[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

bool WriteAll(const std::string& path, const std::string& data) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) && n == data.size();
  CloseHandle(h);
  return ok;
}

bool ReadAll(const std::string& path, std::string& data) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  GetFileSizeEx(h, &size);
  data.resize(static_cast<size_t>(size.QuadPart));
  DWORD n = 0;
  const bool ok = data.empty() || (ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) && n == data.size());
  CloseHandle(h);
  return ok;
}

std::string SignatureBase(const std::vector<TVirusDescr>& sigs) {
  std::string body, error;
  WriteSignatureBody(sigs, {}, true, body, &error);
  TBaseWriteOptions o;
  o.Date = 46357;
  o.RecordCount = static_cast<int32_t>(sigs.size());
  return PackBaseFile(body, o);
}

TVirusDescr TestFileSignature() {
  TVirusDescr r;
  r.Name = "Virus.Test.Eicar";
  r.KeyLow = r.KeyHigh = 68;
  r.Sums[0] = 0x000257C6;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
  const double meanKB = argc > 2 ? std::atof(argv[2]) : 100.0;
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::string db;
  if (!ReadAll(YTK_DEFAULT_DB, db) || db.empty()) {
    std::printf("no default database at %s\n", YTK_DEFAULT_DB);
    return 2;
  }
  SetContainerSource([&db](ByteView* c) {
    *c = ByteView(db.data(), db.size());
    return true;
  });
  forms::SetNoPersonMode(true);
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string root = std::string(tmp) + "ytk-scan-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  const std::string program = root + "program\\", tree = root + "tree\\";
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA(program.c_str(), nullptr);
  CreateDirectoryA((program + "BASE").c_str(), nullptr);
  CreateDirectoryA(tree.c_str(), nullptr);

  // Sizes log-uniform between 1/25 and 6 times the mean's scale, random bytes; every tenth
  // file a ZIP of five items, one of them the test file.
  std::mt19937 rng(2026);
  const double hi = meanKB * 1024 * 6, lo = hi / 150;  // mean of log-uniform(lo, hi) ~ meanKB
  std::uniform_real_distribution<double> logSize(std::log(lo), std::log(hi));
  std::vector<std::string> paths;
  uint64_t totalBytes = 0;
  int planted = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < files; ++i) {
    const std::string sub = tree + "d" + std::to_string(i / 200) + "\\";
    if (i % 200 == 0) CreateDirectoryA(sub.c_str(), nullptr);
    auto randomBytes = [&](size_t n) {
      std::string s(n, '\0');
      for (size_t k = 0; k + 4 <= n; k += 4) {
        const uint32_t v = rng();
        std::memcpy(&s[k], &v, 4);
      }
      return s;
    };
    std::string data, path;
    if (i % 10 == 5) {
      archive::ZipWriter z;
      for (int k = 0; k < 4; ++k) {
        const std::string item = randomBytes(static_cast<size_t>(std::exp(logSize(rng))) / 5);
        z.Add("docs/item" + std::to_string(k) + ".exe", ByteView(item.data(), item.size()), 0, 0x21, false);
      }
      z.Add("tools/planted.com", ByteView(kTestFile, sizeof kTestFile - 1));
      ++planted;
      data = z.Finish();
      path = sub + "a" + std::to_string(i) + ".zip";
    } else {
      data = randomBytes(static_cast<size_t>(std::exp(logSize(rng))));
      path = sub + "f" + std::to_string(i) + ".exe";
    }
    if (!WriteAll(path, data)) {
      std::printf("cannot write %s\n", path.c_str());
      return 2;
    }
    totalBytes += data.size();
    paths.push_back(path);
  }
  const double mb = static_cast<double>(totalBytes) / 1048576.0;
  std::printf("corpus: %d files (%d ZIPs with a planted test file), %.1f MB, written in %.2f s\n", files, planted,
              mb, Seconds(t0, Clock::now()));

  app::GUIShared = new app::TGUIShared();
  app::TMainStart start;
  start.Params = {"LANG=EN"};
  start.ExeName = program + "ytk.exe";
  start.LocaleLanguageId = "0409";
  auto main = std::make_unique<app::TMain>(start);
  SetWindowPos(main->Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  main->Show();
  forms::Application().ProcessMessages();
  for (forms::TCheckBox* b : {main->cbCheckRootKit, main->cbCheckProcess, main->cbCheckLSP, main->cbKeyloggerSearch,
                              main->cbSearchTrojanPorts, main->cbEvSysCheck, main->cbEvSysIPU})
    b->SetChecked(false);
  main->cbCheckArchives->SetChecked(true);
  main->rgFileTypes->SetItemIndex(1);  // every file
  main->UpdateControls();
  app::TTreeNode* node = main->QShellTreeView->FindNodeByPath(tree);
  if (!node) {
    std::printf("the tree has no node for %s\n", tree.c_str());
    return 2;
  }
  node->SetStateIndex(app::csChecked);
  for (app::TTreeNode* p = node->Parent(); p; p = p->Parent()) p->SetStateIndex(app::csPartly);

  struct Config {
    const char* name;
    int signatures;
    bool archives;
  } configs[] = {{"1 signature in the main base", 1, true},
                 {"100,000 signatures in the main base", 100000, true},
                 {"1 signature, archives off (the planted files stay unseen)", 1, false}};
  // The configurations take turns within every round, and each reads the corpus once right
  // before its scan: the load of a shared machine comes and goes within seconds, and taking
  // turns spreads it over all of them alike instead of favouring the one that ran first.
  struct Result {
    std::string base;
    double readOnce = 1e9, scan = 1e9, fileStage = 1e9, baseLoad = 1e9;
    uint64_t read = 0;
    std::string readTimes, scanTimes, stageTimes, loadTimes;
    int filesChecked = 0, itemsChecked = 0, threats = 0;
  };
  std::vector<Result> results(std::size(configs));
  for (size_t k = 0; k < std::size(configs); ++k) {
    std::vector<TVirusDescr> sigs = {TestFileSignature()};
    while (static_cast<int>(sigs.size()) < configs[k].signatures) {
      TVirusDescr r;
      r.Name = "Bench.Random." + std::to_string(sigs.size());
      r.KeyLow = static_cast<uint32_t>(std::exp(logSize(rng)));
      r.KeyHigh = r.KeyLow + (rng() % 8 == 0 ? rng() % 20000 : 0);
      for (int s = 0; s < 4; ++s) r.Sums[s] = rng() % 5 == 0 ? 0 : static_cast<uint32_t>(rng()) | 1;
      sigs.push_back(r);
    }
    results[k].base = SignatureBase(sigs);
  }
  // The file stage is timed from the log: its heading line starts it, the next stage's ends it.
  TLogger* logger = Ctx().Logger.get();
  TLogger::LogEvent shown = logger->OnLog;
  Clock::time_point stage0{}, stage1{};
  logger->SetOnLog([&](const std::string& text, int32_t level) {
    if (text.rfind("3. ", 0) == 0) stage0 = Clock::now();
    else if (text.rfind("4. ", 0) == 0) stage1 = Clock::now();
    if (shown) shown(text, level);
  });
  auto addTime = [](std::string& to, double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%.3f", to.empty() ? "" : " ", t);
    to += buf;
  };
  for (int rep = 0; rep < repeats; ++rep) {
    for (size_t k = 0; k < std::size(configs); ++k) {
      Result& res = results[k];
      WriteAll(program + "BASE\\main001.ytk", res.base);
      main->cbCheckArchives->SetChecked(configs[k].archives);
      auto r0 = Clock::now();
      std::string data;
      res.read = 0;
      for (const std::string& p : paths)
        if (ReadAll(p, data)) res.read += data.size();
      const double r = Seconds(r0, Clock::now());
      auto s0 = Clock::now();
      main->mbStart->Click();
      const double t = Seconds(s0, Clock::now());
      const double stage = Seconds(stage0, stage1);
      res.filesChecked = main->FilesChecked;
      res.itemsChecked = main->ScanRun->ArchiveItemsChecked;
      res.threats = main->ThreatsFound;
      auto l0 = Clock::now();
      if (!Ctx().Antivirus->LoadBases()) std::printf("the signature base did not load: %s\n", Ctx().Antivirus->LoadErrors.c_str());
      const double load = Seconds(l0, Clock::now());
      res.readOnce = std::min(res.readOnce, r);
      res.scan = std::min(res.scan, t);
      res.fileStage = std::min(res.fileStage, stage);
      res.baseLoad = std::min(res.baseLoad, load);
      addTime(res.readTimes, r);
      addTime(res.scanTimes, t);
      addTime(res.stageTimes, stage);
      addTime(res.loadTimes, load);
    }
  }
  logger->SetOnLog(shown);
  for (size_t k = 0; k < std::size(configs); ++k) {
    const Config& c = configs[k];
    const Result& res = results[k];
    std::printf("%s:\n", c.name);
    std::printf("  read once: best %.2f s of %s (%.1f MB)\n", res.readOnce, res.readTimes.c_str(),
                static_cast<double>(res.read) / 1048576.0);
    std::printf("  scans: %s s\n", res.scanTimes.c_str());
    std::printf("  best scan: %.2f s, %.0f files/s, %.1f MB/s, %d files and %d archive items checked, %d threats\n",
                res.scan, files / res.scan, mb / res.scan, res.filesChecked, res.itemsChecked, res.threats);
    std::printf("  scan / read once: %.2f; scan time against the first configuration: %+.1f%%\n",
                res.scan / res.readOnce, (res.scan / results[0].scan - 1) * 100);
    std::printf("  file stage alone: %s s, best %.3f s (%+.1f%% against the first configuration)\n",
                res.stageTimes.c_str(), res.fileStage, (res.fileStage / results[0].fileStage - 1) * 100);
    std::printf("  signature base load alone: %s s, best %.3f s\n", res.loadTimes.c_str(), res.baseLoad);
    if (c.archives && res.threats != planted) std::printf("  MISSED: %d planted, %d found\n", planted, res.threats);
  }
  main.reset();
  delete app::GUIShared;
  app::GUIShared = nullptr;
  // The corpus goes again.
  SHFILEOPSTRUCTA op{};
  std::string from = root;
  from.pop_back();
  from.push_back('\0');
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationA(&op);
  return 0;
}
