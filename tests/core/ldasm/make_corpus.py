#!/usr/bin/env python3
"""Makes the instruction-length corpus that LDasmTest checks the decoder against.

Each line is "<tag> <hex bytes> <length>": the bytes start with one instruction followed by
filler, and the length is what binutils' objdump decodes for the first instruction. Windows that
objdump cannot decode, or that start with a prefix objdump prints on its own, are left out.

  gen    generated: every opcode of the one-byte, 0F, 0F 38 and 0F 3A maps with random ModRM,
         SIB, displacement and immediates, behind random prefix mixes (REX in 64-bit mode)
  rand   random bytes
  dll    the first instructions of exports of Wine's 64-bit DLLs (name in the tag)

Usage: make_corpus.py OUTDIR [--seed N]   (writes ldasm_corpus32.txt and ldasm_corpus64.txt)
"""
import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import tempfile

WINE_DLLS = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
DLL_EXPORTS = {
    "kernel32.dll": ["GetTickCount", "Sleep", "GetProcAddress", "lstrlenA"],
    "ntdll.dll": ["RtlZeroMemory", "RtlCompareMemory", "NtClose", "memcpy", "strlen",
                  "RtlGetCurrentPeb", "RtlInitAnsiString"],
    "kernelbase.dll": ["GetLastError", "SetLastError", "IsDebuggerPresent"],
    "user32.dll": ["GetDesktopWindow"],
}
BARE_PREFIXES = {"lock", "rep", "repz", "repnz", "repe", "repne", "data16", "data32", "addr16",
                 "addr32", "cs", "ds", "es", "ss", "fs", "gs", "bnd", "notrack", "xacquire",
                 "xrelease", "rex", "rex64"}
LEGACY = {0x66, 0x67, 0xF2, 0xF3, 0x2E, 0x3E, 0x26, 0x64, 0x65, 0x36, 0xF0}
LINE = re.compile(r"^\s*([0-9a-f]+):\t([0-9a-f ]+)\t?(.*)$")


def fused_wait(data):
    """objdump joins fwait (9B) with a following x87 instruction; the processor runs two."""
    i = 0
    while i < len(data) and (data[i] in LEGACY or 0x40 <= data[i] <= 0x4F):
        i += 1
    return i + 1 < len(data) and data[i] == 0x9B and 0xD8 <= data[i + 1] <= 0xDF


def objdump_first(data, arch):
    """Length of the first instruction objdump decodes in data, or None."""
    if fused_wait(data):
        return None
    with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as f:
        f.write(data)
        name = f.name
    try:
        out = subprocess.run(["objdump", "-D", "-b", "binary", "-m", arch, "-w", name],
                             capture_output=True, text=True, check=True).stdout
    finally:
        os.unlink(name)
    rows = [m for m in (LINE.match(l) for l in out.splitlines()) if m]
    if len(rows) < 2:
        return None
    text = rows[0].group(3).strip()
    words = text.split()
    if not words or "(bad)" in text or words[0].startswith(".byte"):
        return None
    # A prefix printed on a line of its own was ignored by objdump, not measured.
    if all(w in BARE_PREFIXES or w.startswith("rex.") for w in words):
        return None
    return int(rows[1].group(1), 16)


def generated(rng, m64, count):
    legacy = sorted(LEGACY)
    out = []
    for _ in range(count):
        pre = []
        for _ in range(rng.choice([0, 0, 0, 1, 1, 2, 3])):
            pre.append(rng.choice(legacy))
        if m64 and rng.random() < 0.5:
            pre.append(0x40 | rng.randrange(16))
        kind = rng.random()
        if kind < 0.45:
            op = [rng.randrange(256)]
        elif kind < 0.8:
            op = [0x0F, rng.randrange(256)]
        elif kind < 0.9:
            op = [0x0F, 0x38, rng.randrange(256)]
        else:
            op = [0x0F, 0x3A, rng.randrange(256)]
        modrm = rng.randrange(256)
        if rng.random() < 0.3:
            modrm = (modrm & 0xF8) | rng.choice([4, 5])
        tail = [modrm] + [rng.randrange(256) for _ in range(14)]
        out.append(bytes(pre + op + tail))
    return out


def random_windows(rng, count):
    return [bytes(rng.randrange(256) for _ in range(20)) for _ in range(count)]


def dll_windows():
    """(tag, window) pairs: the instructions of some exports, each from its entry to the first ret."""
    import struct
    result = []
    for dll, names in DLL_EXPORTS.items():
        path = os.path.join(WINE_DLLS, dll)
        if not os.path.exists(path):
            continue
        data = open(path, "rb").read()
        lfa = struct.unpack_from("<I", data, 60)[0]
        nsec = struct.unpack_from("<H", data, lfa + 6)[0]
        optsize = struct.unpack_from("<H", data, lfa + 20)[0]
        opt = lfa + 24
        exp_rva, exp_size = struct.unpack_from("<II", data, opt + 112)
        secs = []
        for i in range(nsec):
            h = opt + optsize + 40 * i
            vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, h + 8)
            secs.append((va, max(vsize, rawsize), raw))

        def off(rva):
            for va, size, raw in secs:
                if va <= rva < va + size:
                    return rva - va + raw
            return None
        e = off(exp_rva)
        nnames, funcs, namesp, ords = struct.unpack_from("<IIII", data, e + 24)
        table = {}
        for i in range(nnames):
            nrva = struct.unpack_from("<I", data, off(namesp) + 4 * i)[0]
            n = data[off(nrva):data.index(b"\0", off(nrva))].decode()
            o = struct.unpack_from("<H", data, off(ords) + 2 * i)[0]
            table[n] = struct.unpack_from("<I", data, off(funcs) + 4 * o)[0]
        for name in names:
            rva = table.get(name)
            if rva is None or exp_rva <= rva < exp_rva + exp_size:
                continue
            start = off(rva)
            pos = start
            for _ in range(12):
                window = data[pos:pos + 20]
                n = objdump_first(window, "i386:x86-64")
                if n is None:
                    break
                result.append(("dll:%s!%s+%d" % (dll, name, pos - start), window))
                if window[0] in (0xC3, 0xE9, 0xCC) or window[:2] == b"\xff\x25":
                    break
                pos += n
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--seed", type=int, default=20261215)
    ap.add_argument("--count", type=int, default=2500)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    for bits, arch in ((32, "i386"), (64, "i386:x86-64")):
        m64 = bits == 64
        items = [("gen", w) for w in generated(rng, m64, args.count)]
        items += [("rand", w) for w in random_windows(rng, args.count // 5)]
        if m64:
            items += dll_windows()
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            lengths = list(pool.map(lambda it: objdump_first(it[1], arch), items))
        path = os.path.join(args.outdir, "ldasm_corpus%d.txt" % bits)
        kept = 0
        with open(path, "w") as f:
            f.write("# made by tests/core/ldasm/make_corpus.py from objdump -m %s\n" % arch)
            for (tag, w), n in zip(items, lengths):
                if n is None:
                    continue
                f.write("%s %s %d\n" % (tag, w.hex(), n))
                kept += 1
        print("%s: %d of %d windows" % (path, kept, len(items)))


if __name__ == "__main__":
    main()
