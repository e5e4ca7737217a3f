// The registry backup: saving and loading ".zbk" streams of many records, and a tree deleted
// through the recording layer with its backup file rewritten before every change, as the
// clean-up after deletions does. Prints records/s, stream sizes and changes/s.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "engine/removal/qBackupEngine.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace ytk;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Records go straight into the engine through AddRecord, so mem stays empty and only satisfies the
// constructor. Each size starts with a new engine, which keeps the three rounds independent.
void Streams() {
  MemRegistryApi mem;
  for (int n : {1000, 10000, 100000}) {
    TQBackupEngine e(mem);
    for (int i = 0; i < n; ++i) {
      TBackupRec r;
      r.BackupID = "SYSCLEAN";
      r.Root = "HKLM";
      // Adding i to a nine-digit base keeps every key path the same length: i = 0 gives 100000000
      // and i = 99999 gives 100099999. Stream sizes therefore grow with the record count, not with
      // longer numbers.
      r.KeyPath = "SOFTWARE\\Classes\\CLSID\\{" + std::to_string(100000000 + i) + "-0000-0000-0000-000000000000}";
      switch (i % 3) {
        case 0: r.RecType = kBackupKeyExisted; break;
        case 1:
          r.RecType = kBackupString;
          r.ValueName = "ThreadingModel";
          r.Data = "C:\\Program Files\\Vendor " + std::to_string(i % 97) + "\\server.dll";
          break;
        default:
          r.RecType = kBackupRawValue;
          r.RegType = kRegBinary;
          r.ValueName = "Data";
          // The cast keeps the low byte of i, so record 2 holds 200 bytes of 0x02 and record 257
          // holds 200 bytes of 0x01.
          r.Data.assign(200, static_cast<char>(i));
      }
      e.AddRecord(r);
    }
    std::string stream;
    auto t0 = Clock::now();
    e.SaveToStream(stream);
    auto t1 = Clock::now();
    // Loading goes into a second, empty engine, so the records already held by e take no part in
    // the load time.
    TQBackupEngine loaded(mem);
    loaded.LoadFromStream(stream);
    auto t2 = Clock::now();
    std::printf("stream %6d records: %8zu bytes, save %8.0f records/s, load %8.0f records/s\n", n, stream.size(),
                n / Seconds(t0, t1), n / Seconds(t1, t2));
  }
}

void RecordedTreeDelete() {
  // The process id in the name keeps the backup files of benchmarks running at the same time
  // apart.
  const fs::path dir = fs::temp_directory_path() / ("ytk-backup-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "sysclean_1.zbk").string();
  for (int leaves : {50, 200, 1000}) {
    MemRegistryApi mem;
    // The previous default is kept because mem lives for one round only; it has to be put back
    // before mem is destroyed.
    IRegistryApi* prev = SetDefaultRegistryApi(&mem);
    {
      // The tree is built in its own block, before the recording layer exists, so these writes are
      // neither recorded nor timed. Each leaf gets three values, the unnamed one included.
      TRegistry r;
      r.SetRootKey(kHkeyLocalMachine);
      for (int i = 0; i < leaves; ++i) {
        r.OpenKey("\\SOFTWARE\\Bench\\Leaf" + std::to_string(i), true);
        r.WriteString("", "C:\\x" + std::to_string(i) + ".dll");
        r.WriteString("ThreadingModel", "Both");
        r.WriteInteger("Flags", i);
      }
    }
    TQBackupEngine engine(mem);
    engine.SetBackupID("SYSCLEAN");
    int commits = 0;
    auto t0 = Clock::now();
    {
      // The callback holds commits, engine and file by reference, so all three must outlive the
      // layer. It saves the whole engine to the same file each time, which makes a commit dearer
      // as records pile up; the three tree sizes show that growth. The inner block ends the layer
      // before t1 is taken.
      ScopedRegistryBackup layer(engine, [&] {
        ++commits;
        return SaveBackupFile(engine, file);
      });
      TRegistry r;
      r.SetRootKey(kHkeyLocalMachine);
      r.DeleteKey("SOFTWARE\\Bench");
    }
    auto t1 = Clock::now();
    // The rate divides commits, not deleted keys, by the elapsed time.
    std::printf("recorded delete of %4d keys: %5d commits, %7zu records, %6.2f s, %7.0f changes/s\n", leaves, commits,
                engine.Records().size(), Seconds(t0, t1), commits / Seconds(t0, t1));
    SetDefaultRegistryApi(prev);
  }
  fs::remove_all(dir);
}

}  // namespace

int main() {
  Streams();
  RecordedTreeDelete();
  return 0;
}
