// ytkappend: appends a script to a copy of the program, which then runs it at start, and reads
// one back. The only writer of the appended-script block (app/startup/qInternalScript.h).
//
//   ytkappend add PROGRAM SCRIPT OUT   OUT := PROGRAM + the block of SCRIPT
//   ytkappend show PROGRAM             the script PROGRAM carries, on stdout
#include <cstdio>
#include <random>
#include <string>

#include "app/startup/qInternalScript.h"
#include "app/startup/uStartup.h"
#include "core/files/qFileIO.h"
#include "core/files/qStream.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: ytkappend add PROGRAM SCRIPT OUT | ytkappend show PROGRAM\n");
  return 2;
}

bool ReadAll(const std::string& name, std::string* bytes) {
  ytk::TSharedFileStream s;
  if (!s.Open(name)) return false;
  bytes->clear();
  return ytk::ReadStreamBlocks(s, [&](const uint8_t* data, size_t len) {
    bytes->append(reinterpret_cast<const char*>(data), len);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "show" && argc == 3) {
    std::string program, text;
    if (!ReadAll(argv[2], &program)) {
      std::fprintf(stderr, "ytkappend: cannot read %s\n", argv[2]);
      return 1;
    }
    ytk::TStringStream s(program);
    if (!ytk::app::ReadAppendedScript(s, &text)) {
      std::fprintf(stderr, "ytkappend: %s carries no script\n", argv[2]);
      return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (cmd != "add" || argc != 5) return Usage();
  std::string program, script, block;
  if (!ReadAll(argv[2], &program) || !ytk::app::ReadTextFile(argv[3], script)) {
    std::fprintf(stderr, "ytkappend: cannot read %s or %s\n", argv[2], argv[3]);
    return 1;
  }
  std::random_device rd;
  if (!ytk::app::MakeAppendedScriptBlock(script, rd(), rd(), static_cast<uint16_t>(rd()),
                                         static_cast<uint16_t>(rd()), &block)) {
    std::fprintf(stderr, "ytkappend: %s is longer than 65535 bytes\n", argv[3]);
    return 1;
  }
  // A block already in the tail would win over the new one: refuse rather than append a script
  // that never runs.
  std::string old;
  ytk::TStringStream tail(program);
  if (ytk::app::ReadAppendedScript(tail, &old)) {
    std::fprintf(stderr, "ytkappend: %s already carries a script\n", argv[2]);
    return 1;
  }
  if (!ytk::WriteFileReplacing(argv[4], program + block)) {
    std::fprintf(stderr, "ytkappend: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
