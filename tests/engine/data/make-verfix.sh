#!/bin/sh
# Makes the file-facts fixtures (checked in: CI has no mingw tree; the linker writes no time
# stamp, so a rerun with the same tools gives the same bytes and the golden digests hold):
#   verfix.exe        a 64-bit executable with a version resource whose texts need escaping
#   plain.dll         a 64-bit DLL without any resource
#   ../../core/data/verfix_block.bin  the bare version block of verfix.exe, as the platform reader hands it over
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/v.rc" <<'RC'
1 VERSIONINFO
FILEVERSION 4,43,2,1017
PRODUCTVERSION 4,43,0,0
FILEOS 0x40004
FILETYPE 1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "Other table"
    END
    BLOCK "041904E3"
    BEGIN
      VALUE "CompanyName", "Fixture & <Sons> ""Ltd"""
      VALUE "FileDescription", "Version fixture"
      VALUE "ProductName", "Ytk 'test' product"
      VALUE "OriginalFilename", "verfix.exe"
      VALUE "LegalCopyright", "(c) nobody"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0419, 1251, 0x0409, 1200
  END
END
RC
echo 'int start(void) { return 0; }' > "$tmp/e.c"
x86_64-w64-mingw32-windres -O coff -i "$tmp/v.rc" -o "$tmp/v.o"
x86_64-w64-mingw32-windres -O res -i "$tmp/v.rc" -o "$tmp/v.res"
x86_64-w64-mingw32-gcc -Os -s -nostdlib -Wl,-e,start -Wl,--no-insert-timestamp -o verfix.exe "$tmp/e.c" "$tmp/v.o"
x86_64-w64-mingw32-gcc -Os -s -nostdlib -shared -Wl,-e,start -Wl,--no-insert-timestamp -o plain.dll "$tmp/e.c"
# A .res file: a 32-byte empty entry, then the entry header (32 bytes here: numeric type and
# name) whose first field is the data size.
size=$(od -An -tu4 -j32 -N4 "$tmp/v.res" | tr -d ' ')
dd if="$tmp/v.res" of=../../core/data/verfix_block.bin bs=1 skip=64 count="$size" 2>/dev/null
