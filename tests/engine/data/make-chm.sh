#!/bin/sh
# Makes help_lzx.chm with Free Pascal's chmcmd (Debian fp-utils): three pages in the LZX section,
# one of them large enough (150003 bytes) to span three 64 KiB reset intervals. The tests
# rebuild big.html with the same generator to compare byte for byte.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sub
printf '<html><body><h1>Index</h1><a href="sub/page.html">page</a></body></html>\n' > index.html
printf '<html><body>Page with \350 bytes \350\001\002\003\004 here</body></html>\n' > sub/page.html
python3 - <<'PY'
words = ["alpha", "beta", "gamma", "delta"]
out, x, size = [], 12345, 0
while size < 150000:
    x = (x * 1103515245 + 12345) & 0x7fffffff
    line = "<p>%s %s</p>\n" % (words[(x >> 16) & 3], words[(x >> 20) & 3])
    out.append(line)
    size += len(line)
open("big.html", "w").write("".join(out))
PY
cat > help.hhp <<'HHP'
[OPTIONS]
Compiled file=help_lzx.chm
Default topic=index.html
Title=Test

[FILES]
index.html
sub/page.html
big.html
HHP
chmcmd --no-html-scan help.hhp >/dev/null
cp help_lzx.chm "$here/help_lzx.chm"
