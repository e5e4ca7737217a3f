// The file search and the registry search windows over generated trees under Wine (or Windows):
// a folder tree of N files (default 100000) searched by masks, then by content; a key tree of
// K keys (default 50000) under a scratch key of HKEY_CURRENT_USER. Prints files/s and keys/s;
// run by hand: tools/wine-run build/win/bench/tool_search_bench.exe [files] [keys]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/tools/uFileSearch.h"
#include "app/tools/uRegSearch.h"
#include "core/runtime/qThreadContext.h"

namespace {

using namespace ytk::app;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void FileSearch(int files) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("ytk_search_bench_" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(root);
  auto made = Clock::now();
  const int perFolder = 500;
  for (int i = 0; i < files; ++i) {
    const std::filesystem::path folder = root / ("d" + std::to_string(i / perFolder));
    if (i % perFolder == 0) std::filesystem::create_directories(folder);
    const std::string name = (folder / ("f" + std::to_string(i) + (i % 10 == 0 ? ".exe" : ".txt"))).string();
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    char body[256];
    const int n = std::snprintf(body, sizeof body, "file %d %s", i, i == files / 2 ? "needle" : "hay");
    DWORD put = 0;
    WriteFile(h, body, static_cast<DWORD>(n), &put, nullptr);
    CloseHandle(h);
  }
  std::printf("tree of %d files made in %.1f s\n", files, Seconds(made));
  std::fflush(stdout);
  TFileSearchDLG dlg;
  for (int pass = 0; pass < 2; ++pass) {
    dlg.lvFoundFiles->Clear();
    dlg.CheckedCount = dlg.FoundCount = 0;
    dlg.MaskList = FileSearchMasks(pass == 0 ? "*.exe" : "*.*");
    dlg.cbSearchText->SetChecked(pass == 1);
    dlg.SearchText = "needle";
    auto t = Clock::now();
    dlg.SearchFolder(root.string());
    const double s = Seconds(t);
    std::printf("%-8s %lld files checked, %lld found in %.2f s: %.0f files/s\n", pass == 0 ? "masks" : "content",
                static_cast<long long>(dlg.CheckedCount), static_cast<long long>(dlg.FoundCount), s,
                static_cast<double>(dlg.CheckedCount) / s);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

void RegSearch(int keys) {
  const std::string base = "Software\\YtkRegSearchBench" + std::to_string(GetCurrentProcessId());
  auto made = Clock::now();
  for (int i = 0; i < keys; ++i) {
    const std::string key = base + "\\k" + std::to_string(i / 100) + "\\s" + std::to_string(i);
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != 0) continue;
    const std::string v = "value " + std::to_string(i);
    RegSetValueExA(h, "data", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), static_cast<DWORD>(v.size() + 1));
    RegCloseKey(h);
  }
  std::printf("tree of %d keys made in %.1f s\n", keys, Seconds(made));
  std::fflush(stdout);
  TRegSearchDLG dlg;
  for (auto* root : {dlg.cbSearchInHKLM, dlg.cbSearchInHKCU, dlg.cbSearchInHKCR, dlg.cbSearchInHKUS})
    root->SetChecked(false);
  dlg.edSearchTest->SetText("zz-no-such-text");
  dlg.mbStartClick();  // takes the text; with no root checked it walks nothing
  const int64_t before = dlg.SearchedKeyCount;
  auto t = Clock::now();
  dlg.SearchKey(ytk::kHkeyCurrentUser, "\\" + base);
  const double s = Seconds(t);
  const int64_t n = dlg.SearchedKeyCount - before;
  std::printf("registry %lld keys in %.2f s: %.0f keys/s\n", static_cast<long long>(n), s, static_cast<double>(n) / s);
  std::fflush(stdout);
  RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  ytk::ThreadCtx().Translate = nullptr;
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (files > 0) FileSearch(files);
  RegSearch(argc > 2 ? std::atoi(argv[2]) : 50000);
  return 0;
}
