#!/usr/bin/env python3
"""Reads a report page written by app_tests as a browser does: its bytes by the charset its head
declares, then the entities and character references; and its XML by the encoding the XML names.
Each line of expect.txt ("page<TAB>text" or "xml<TAB>file") must show: the text in the page, the
file as the File of an item of the XML."""
import html
import pathlib
import re
import sys
import xml.etree.ElementTree as ET


def main(folder):
    d = pathlib.Path(folder)
    page = (d / "page.htm").read_bytes()
    m = re.search(rb'charset=([A-Za-z0-9_-]+)"', page)
    if not m:
        print("the page declares no charset")
        return 1
    shown = html.unescape(page.decode(m.group(1).decode("ascii")))
    files = {item.get("File") for item in ET.parse(d / "page.xml").getroot().iter("ITEM")}
    missing = []
    for line in (d / "expect.txt").read_text(encoding="utf-8").splitlines():
        where, text = line.split("\t", 1)
        if (where == "page" and text not in shown) or (where == "xml" and text not in files):
            missing.append(line)
    for line in missing:
        print("not shown:", line)
    print("charset", m.group(1).decode("ascii"), "-", "missing %d" % len(missing) if missing else "all shown")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
