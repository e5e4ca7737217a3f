#!/bin/sh
# Makes the cabinet fixtures of the unpacker tests with Debian's gcab (run once; CI machines
# have no gcab, so the results are checked in). The test rebuilds the same contents from the
# same rules to compare the extracted bytes.
#   cab-stored.cab  stored ("none")
#   cab-mszip.cab   MSZIP, with a file spanning several 32 KiB data blocks
set -e
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p docs bin/sub
printf 'hello cabinet\r\n' > readme.txt
i=1; while [ $i -le 300 ]; do printf 'line %d\n' $i; i=$((i + 1)); done > docs/notes.txt
: > docs/empty.dat
# byte i = (i * 7 + i / 1000) mod 256
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + i // 1000) % 256 for i in range(3000)))' > bin/sub/small.bin
touch -d @1600000000 readme.txt docs/notes.txt docs/empty.dat bin/sub/small.bin
gcab -c "$out/cab-stored.cab" readme.txt docs/notes.txt docs/empty.dat bin/sub/small.bin
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + i // 1000) % 256 for i in range(70000)))' > bin/sub/large.bin
touch -d @1600000000 bin/sub/large.bin
gcab -c -z "$out/cab-mszip.cab" readme.txt docs/notes.txt docs/empty.dat bin/sub/large.bin
