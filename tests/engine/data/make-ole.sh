#!/bin/sh
# Makes the compound-document fixture of the unpacker tests with Debian's msitools (run once;
# the result is checked in). An installer database is a compound document: its tables are
# streams with packed names, plus a summary-information stream and one stream added here.
set -e
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'stream payload\n' > payload.txt
msibuild t.msi -s "Fixture" ytk "x64;1033" "{11111111-2222-3333-4444-555555555555}"
msibuild t.msi -a payload payload.txt
cp t.msi "$out/ole-msibuild.msi"
