#!/usr/bin/env python3
"""Builds the archive and mail fixtures with real tools: make_fixtures.py OUTDIR.

Nothing binary is kept in the tree; every fixture is made here at build time by Info-ZIP zip,
gzip, tar and python's zipfile/email modules. Names say what each one exercises.
"""
import binascii
import email.generator
import email.message
import email.mime.application
import email.mime.message
import email.mime.multipart
import email.mime.text
import email.policy
import io
import mailbox
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


# The standard anti-malware test file, which every scanner detects.
EICAR = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"


def payload(tag, n):
    """n bytes of deterministic, poorly compressible text."""
    out = bytearray()
    x = sum(tag.encode()) or 1
    while len(out) < n:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out += b"%08x" % x
    return bytes(out[:n])


def minimal_pe(extra_sections=1):
    """A 1024-byte PE32+ image: headers in the first 512 bytes, one 512-byte section."""
    mz = bytearray(0x40)
    mz[0:2] = b"MZ"
    struct.pack_into("<I", mz, 0x3C, 0x40)
    file_header = struct.pack("<HHIIIHH", 0x8664, extra_sections, 0, 0, 0, 0xF0, 0x0022)
    opt = bytearray(0xF0)
    struct.pack_into("<H", opt, 0, 0x20B)          # PE32+
    struct.pack_into("<I", opt, 16, 0x1000)        # entry point
    section = struct.pack("<8sIIIIIIHHI", b".text", 0x200, 0x1000, 0x200, 0x200, 0, 0, 0, 0,
                          0x60000020)
    head = bytes(mz) + b"PE\0\0" + file_header + bytes(opt) + section
    image = head + bytes(0x200 - len(head))
    return image + b"\xC3" + bytes(0x1FF)


def make_zip_fixtures(out, work):
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "dir"))
    with open(os.path.join(src, "dir", "one.txt"), "wb") as f:
        f.write(payload("one", 3000))
    with open(os.path.join(src, "two.bin"), "wb") as f:
        f.write(payload("two", 5000))
    # Info-ZIP with its folder entry: "dir/" is an entry of size 0.
    run(["zip", "-q", "-X", "-r", os.path.join(out, "zip_folder_two_files.zip"), "dir", "two.bin"], src)
    # Traditional encryption, as Info-ZIP writes it (data descriptors off: bit 3 clear).
    run(["zip", "-q", "-X", "-P", "infected", os.path.join(out, "zip_crypto_infected.zip"),
         "dir/one.txt", "two.bin"], src)
    # Streamed: the CRC follows the data, so the check byte is the time's high byte.
    with open(os.path.join(src, "two.bin"), "rb") as f:
        streamed = subprocess.run(["zip", "-q", "-P", "infected", "-", "-"], input=f.read(),
                                  check=True, stdout=subprocess.PIPE).stdout
    with open(os.path.join(out, "zip_crypto_streamed.zip"), "wb") as f:
        f.write(streamed)
    # ZIP64 end records and extra fields, forced for a small archive.
    run(["zip", "-q", "-X", "-fz", os.path.join(out, "zip64_forced.zip"), "dir/one.txt", "two.bin"], src)

    # Three deflated entries; the second one's stream is overwritten with garbage.
    bio = io.BytesIO()
    with zipfile.ZipFile(bio, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("first.txt", payload("first", 2000))
        z.writestr("second.txt", payload("second", 2000))
        z.writestr("third.txt", payload("third", 2000))
    data = bytearray(bio.getvalue())
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
        info = z.getinfo("second.txt")
    start = info.header_offset + 30 + len(info.filename)
    data[start:start + 16] = b"\xFF" * 16
    with open(os.path.join(out, "zip_broken_second.zip"), "wb") as f:
        f.write(bytes(data))

    # Two entries with one name: both must be read, by index.
    bio = io.BytesIO()
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with zipfile.ZipFile(bio, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("same.txt", b"first body")
            z.writestr("same.txt", b"second body, longer")
    with open(os.path.join(out, "zip_duplicate_names.zip"), "wb") as f:
        f.write(bio.getvalue())

    # An entry that states 1000 bytes but inflates to 1 MiB (sizes patched in both headers).
    bio = io.BytesIO()
    with zipfile.ZipFile(bio, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("liar.bin", b"A" * (1 << 20))
    data = bytearray(bio.getvalue())
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
        info = z.getinfo("liar.bin")
    struct.pack_into("<I", data, info.header_offset + 22, 1000)
    cd = data.rfind(b"PK\x01\x02")
    struct.pack_into("<I", data, cd + 24, 1000)
    with open(os.path.join(out, "zip_size_lie.zip"), "wb") as f:
        f.write(bytes(data))

    # A stated 20,000,000 bytes deflated to about 20 KB: a bomb by the ratio rule.
    bio = io.BytesIO()
    with zipfile.ZipFile(bio, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("bomb.bin", bytes(20000000))
        z.writestr("after.txt", b"scanned after the bomb")
    with open(os.path.join(out, "zip_bomb_ratio.zip"), "wb") as f:
        f.write(bio.getvalue())

    # A program padded past the size limit: 11,000,000 zero bytes after its code deflate to
    # about 11 KB, far over the bomb ratio.
    bio = io.BytesIO()
    with zipfile.ZipFile(bio, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("padded.exe", minimal_pe() + bytes(11000000))
        z.writestr("readme.txt", b"read me")
    with open(os.path.join(out, "zip_padded_program.zip"), "wb") as f:
        f.write(bio.getvalue())

    # Entries whose stored name and Info-ZIP Unicode Path name (made for that stored name: its
    # CRC-32 matches) differ in their extension, both ways round. The content is the standard
    # anti-malware test file.
    def unicode_path(stored, shown):
        field = struct.pack("<BI", 1, binascii.crc32(stored.encode())) + shown.encode()
        return struct.pack("<HH", 0x7075, len(field)) + field
    bio = io.BytesIO()
    with zipfile.ZipFile(bio, "w", zipfile.ZIP_STORED) as z:
        for stored, shown in (("evil.com", "readme.txt"), ("notes.txt", "run.scr")):
            info = zipfile.ZipInfo(stored, date_time=(2024, 1, 1, 0, 0, 0))
            info.extra = unicode_path(stored, shown)
            z.writestr(info, EICAR)
    with open(os.path.join(out, "zip_two_names.zip"), "wb") as f:
        f.write(bio.getvalue())

    # Info-ZIP on Linux stores a name as the file system has it, UTF-8, without flag bit 11 (and,
    # as Debian's zip 3.0 builds it, without a Unicode Path field either).
    cyr = os.path.join(work, "cyr")
    os.makedirs(cyr)
    cyr_name = "\u0424\u0430\u0439\u043b.txt"
    with open(os.path.join(cyr, cyr_name), "wb") as f:
        f.write(payload("cyrillic", 300))
    subprocess.run(["zip", "-q", "-X", os.path.join(out, "zip_infozip_cyrillic.zip"), cyr_name], cwd=cyr,
                   check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C.UTF-8"))
    with zipfile.ZipFile(os.path.join(out, "zip_infozip_cyrillic.zip")) as z:
        info = z.infolist()[0]
        assert info.flag_bits & 0x800 == 0 and info.create_system == 3, (info.flag_bits, info.create_system)
        assert info.filename.encode("cp437") == cyr_name.encode("utf-8")

    # Self-extractors: a built PE with a ZIP behind it, offsets as written (relative to the
    # archive) and adjusted to the whole file by zip -A.
    pe = minimal_pe()
    with open(os.path.join(out, "minimal_pe.exe"), "wb") as f:
        f.write(pe)
    with open(os.path.join(out, "zip_folder_two_files.zip"), "rb") as f:
        z = f.read()
    with open(os.path.join(out, "sfx_concatenated.exe"), "wb") as f:
        f.write(pe + z)
    adj = os.path.join(out, "sfx_adjusted.exe")
    shutil.copyfile(os.path.join(out, "sfx_concatenated.exe"), adj)
    run(["zip", "-q", "-A", adj], out)

    # A PE with two executables joined behind it: at overlay + 0 and overlay + 40.
    inner = minimal_pe()
    with open(os.path.join(out, "exe_joined_two.exe"), "wb") as f:
        f.write(pe + b"MZ" + bytes(38) + inner)


def make_gzip_tar_fixtures(out, work):
    src = os.path.join(work, "tsrc")
    long_dir = "d" * 60 + "/" + "e" * 60
    os.makedirs(os.path.join(src, long_dir))
    files = {
        "short.txt": payload("short", 700),
        long_dir + "/" + "f" * 40 + ".txt": payload("long", 1500),
    }
    for name, body in files.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(body)
    for fmt in ("gnu", "pax", "ustar"):
        run(["tar", "--format=" + fmt, "--owner=0", "--group=0", "-cf",
             os.path.join(out, "tar_%s.tar" % fmt), "short.txt", long_dir], src)
    # One tar archive compressed: a single gzip member that holds the whole tar.
    with open(os.path.join(out, "tar_gnu.tar"), "rb") as f:
        tar_bytes = f.read()
    with open(os.path.join(out, "tar_gnu.tar.gz"), "wb") as f:
        f.write(subprocess.run(["gzip", "-c", "-n", "-9"], input=tar_bytes, check=True,
                               stdout=subprocess.PIPE).stdout)
    # Two members with names (gzip keeps the file name), joined as gzip allows.
    for name in ("alpha.txt", "beta.txt"):
        with open(os.path.join(src, name), "wb") as f:
            f.write(payload(name, 4000))
        run(["gzip", "-k", "-9", name], src)
    with open(os.path.join(out, "gzip_two_members.gz"), "wb") as f:
        for name in ("alpha.txt", "beta.txt"):
            with open(os.path.join(src, name + ".gz"), "rb") as g:
                f.write(g.read())
    # 20,000,000 zero bytes in one member of about 20 KB.
    with open(os.path.join(out, "gzip_bomb.gz"), "wb") as f:
        f.write(subprocess.run(["gzip", "-c", "-9"], input=bytes(20000000), check=True,
                               stdout=subprocess.PIPE).stdout)

    # Nesting for the re-entrant unpacking: deep.txt in inner.zip in outer.zip in a .tar.gz.
    nest = os.path.join(work, "nest")
    os.makedirs(nest)
    with open(os.path.join(nest, "deep.txt"), "wb") as f:
        f.write(payload("deep", 900))
    run(["zip", "-q", "-X", "inner.zip", "deep.txt"], nest)
    run(["zip", "-q", "-X", "outer.zip", "inner.zip"], nest)
    run(["tar", "--format=gnu", "--owner=0", "--group=0", "-czf", os.path.join(out, "nested.tar.gz"),
         "outer.zip"], nest)


def make_mail_fixtures(out):
    attachment = payload("attachment", 1200)
    msg = email.mime.multipart.MIMEMultipart("mixed", boundary="XX")
    msg["From"] = "sender@example.org"
    msg["To"] = "rcpt@example.org"
    msg["Subject"] = "fixture"
    msg.attach(email.mime.text.MIMEText("Plain =41 body", "plain"))
    part = email.mime.application.MIMEApplication(attachment, "octet-stream")
    part.add_header("Content-Disposition", "attachment", filename="a.exe")
    msg.attach(part)
    # Latin-1 text: the email package writes it quoted-printable, soft line breaks included.
    qp = email.mime.text.MIMEText("caf\xe9 " * 30, "plain", "iso-8859-1")
    msg.attach(qp)
    uu = email.mime.application.MIMEApplication(b"", "octet-stream")
    del uu["Content-Transfer-Encoding"]
    uu["Content-Transfer-Encoding"] = "x-uuencode"
    uu.add_header("Content-Disposition", "attachment", filename="u.bin")
    uu.set_payload(uu_text(b"uu attachment bytes\n" * 5, "u.bin", "\r\n"))
    msg.attach(uu)
    with open(os.path.join(out, "mail_multipart.eml"), "wb") as f:
        # A saved message starts with its transport headers; the dispatch keys on them.
        text = b"Received: by fixture.example.org; Mon, 1 Jan 2024 00:00:00 +0000\n" + msg.as_bytes()
        f.write(text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
    with open(os.path.join(out, "mail_attachment.bin"), "wb") as f:
        f.write(attachment)

    make_mail_shapes(out)

    body = payload("uu", 500)
    with open(os.path.join(out, "uu_crlf.uue"), "wb") as f:
        f.write(uu_text(body, "x.com", "\r\n").encode())
    with open(os.path.join(out, "uu_lf.uue"), "wb") as f:
        f.write(uu_text(body, "x.com", "\n").encode())
    with open(os.path.join(out, "uu_body.bin"), "wb") as f:
        f.write(body)

    # The base64 form uuencode -m writes: its head, lines of 60 characters (45 bytes), "====".
    program = minimal_pe() + b"base64 form"
    lines = [b"begin-base64 644 program.exe"]
    for i in range(0, len(program), 45):
        lines.append(binascii.b2a_base64(program[i:i + 45], newline=False))
    lines += [b"====", b""]
    with open(os.path.join(out, "uu_base64.uue"), "wb") as f:
        f.write(b"\n".join(lines))
    with open(os.path.join(out, "uu_base64_body.bin"), "wb") as f:
        f.write(program)


def mz_attachment(name, tag):
    """A small program as a mail program attaches it: base64, named in Content-Disposition."""
    part = email.mime.application.MIMEApplication(minimal_pe() + tag.encode(), "octet-stream")
    part.add_header("Content-Disposition", "attachment", filename=name)
    return part


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def make_mail_shapes(out):
    """Messages as the email package writes them, each holding programs made of minimal_pe()
    and a tag: mail_mz_NAME.bin is each attachment's content."""
    def keep(name, tag):
        with open(os.path.join(out, "mail_mz_%s.bin" % name), "wb") as f:
            f.write(minimal_pe() + tag.encode())

    # A saved message starting "MIME-Version: 1.0", CR LF line ends.
    msg = email.mime.multipart.MIMEMultipart()
    msg["Subject"] = "invoice"
    msg.attach(email.mime.text.MIMEText("see the attachment", "plain"))
    msg.attach(mz_attachment("invoice.exe", "first"))
    keep("invoice", "first")
    ctype = msg["Content-Type"]
    del msg["Content-Type"]
    msg["Content-Type"] = ctype
    assert msg.as_bytes().startswith(b"MIME-Version: 1.0")
    with open(os.path.join(out, "mail_mime_version_first.eml"), "wb") as f:
        f.write(crlf(msg.as_bytes()))

    # A name outside ASCII: the package writes it as RFC 2231 (filename*=utf-8''%D1%84.exe).
    msg = email.mime.multipart.MIMEMultipart()
    msg["From"] = "a@example.org"
    msg["To"] = "b@example.org"
    msg.attach(mz_attachment("\u0444.exe", "cyrillic"))
    keep("cyrillic", "cyrillic")
    assert b"filename*=utf-8''%D1%84.exe" in msg.as_bytes()
    with open(os.path.join(out, "mail_rfc2231_name.eml"), "wb") as f:
        f.write(crlf(msg.as_bytes()))

    # A forwarded message: its own header starts "Content-Type:", as the package writes it.
    inner = email.mime.multipart.MIMEMultipart()
    inner["Subject"] = "the original"
    inner.attach(mz_attachment("inner.exe", "forwarded"))
    keep("forwarded", "forwarded")
    assert inner.as_bytes().startswith(b"Content-Type:")
    outer = email.mime.multipart.MIMEMultipart()
    outer["From"] = "c@example.org"
    outer["Subject"] = "Fwd: the original"
    outer.attach(email.mime.text.MIMEText("forwarded below", "plain"))
    outer.attach(email.mime.message.MIMEMessage(inner))
    with open(os.path.join(out, "mail_forwarded.eml"), "wb") as f:
        f.write(crlf(outer.as_bytes()))

    # A digest: its parts are messages without a Content-Type of their own.
    digest = email.mime.multipart.MIMEMultipart("digest")
    digest["From"] = "list@example.org"
    digest["Subject"] = "digest"
    for n in (1, 2):
        m = email.mime.multipart.MIMEMultipart()
        m["From"] = "member%d@example.org" % n
        m["Subject"] = "post %d" % n
        m.attach(mz_attachment("digest%d.exe" % n, "digest%d" % n))
        keep("digest%d" % n, "digest%d" % n)
        part = email.mime.message.MIMEMessage(m)
        del part["Content-Type"]
        del part["MIME-Version"]
        digest.attach(part)
    with open(os.path.join(out, "mail_digest.eml"), "wb") as f:
        f.write(digest.as_bytes())

    # A mailbox of three messages, written by the mailbox module: "From " lines, and a body
    # line starting "From " quoted as ">From ".
    path = os.path.join(out, "mail_three.mbox")
    if os.path.exists(path):
        os.remove(path)
    box = mailbox.mbox(path, create=True)
    for n in (1, 2, 3):
        m = email.mime.multipart.MIMEMultipart()
        m["From"] = "sender%d@example.org" % n
        m["Subject"] = "message %d" % n
        m.attach(email.mime.text.MIMEText("From the sender %d\n" % n, "plain"))
        m.attach(mz_attachment("box%d.exe" % n, "box%d" % n))
        keep("box%d" % n, "box%d" % n)
        box.add(m)
    box.flush()
    box.close()
    with open(path, "rb") as f:
        assert b"\n>From the sender 2" in f.read()

    make_mailbox_layouts(out, keep)


def envelope(n):
    return b"From sender%d@example.org Mon Jan  %d 00:00:00 2024\n" % (n, n)


def boxed_message(n, text, name):
    """A message of a text part and a program; its bytes with LF line ends."""
    m = email.mime.multipart.MIMEMultipart()
    m["From"] = "sender%d@example.org" % n
    m["Subject"] = "message %d" % n
    m.attach(email.mime.text.MIMEText(text, "plain"))
    m.attach(mz_attachment(name + ".exe", name))
    data = m.as_bytes()
    assert text.split("\n")[2].encode() in data, "the text part stands as written"
    return data


def make_mailbox_layouts(out, keep):
    """Mailboxes as other mail programs write them; mail_mz_NAME.bin holds each program."""
    # mboxcl2, as mutt writes its record: each message's Content-Length, "From " lines in bodies
    # left as they are (after a blank line, where a mailbox without lengths starts a message),
    # a blank line after each message.
    box = b""
    for n in (1, 2, 3):
        keep("cl%d" % n, "cl%d" % n)
        data = boxed_message(n, "Hello %d,\n\nFrom the minutes of the meeting:\n\nFrom now on, see the program.\n" % n,
                             "cl%d" % n)
        head, body = data.split(b"\n\n", 1)
        box += envelope(n) + head + b"\nContent-Length: %d\nLines: %d\n\n" % (len(body), body.count(b"\n"))
        box += body + b"\n"
    with open(os.path.join(out, "mail_content_length.mbox"), "wb") as f:
        f.write(box)

    # mboxrd without lengths and without a blank line between messages, as two mailboxes joined
    # after a message without its last newline: "From " in bodies is quoted as ">From ".
    box = b""
    for n in (1, 2, 3):
        keep("rd%d" % n, "rd%d" % n)
        data = boxed_message(n, "Hello %d,\n\n>From the minutes of the meeting:\nsee the program.\n" % n, "rd%d" % n)
        box += envelope(n) + data
    with open(os.path.join(out, "mail_no_blank_line.mbox"), "wb") as f:
        f.write(box)

    # A mailbox whose writer left a "From " line in a body (no blank line before it, so it
    # starts no message), with a second mailbox joined after its last message's closing
    # boundary without a blank line.
    keep("joined1", "joined1")
    keep("joined2", "joined2")
    first = boxed_message(1, "Hello 1,\nthe notes:\nFrom the desk of the manager, see the program.\n", "joined1")
    second = boxed_message(2, "Hello 2,\n\nsee the program.\n", "joined2")
    with open(os.path.join(out, "mail_joined_after_boundary.mbox"), "wb") as f:
        f.write(envelope(1) + first + envelope(2) + second)


def uu_text(data, name, eol):
    lines = ["begin 644 " + name]
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45], backtick=True).decode().rstrip("\n"))
    lines += ["`", "end", ""]
    return eol.join(lines)


def compound_document(entries, streams):
    """A compound document of 512-byte sectors, written sector by sector: entries are the
    directory (index 0 the root), each a dict of name, type (1 storage, 2 stream) and the
    indexes left, right and child; streams maps an entry to its bytes (4096 or more, so that
    every stream lies in the regular sectors and no mini stream is needed)."""
    free, end, fat_sector, none = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
    dir_sectors = (len(entries) + 3) // 4
    fat = [fat_sector] + [2 + i if i + 1 < dir_sectors else end for i in range(dir_sectors)]
    starts, data = {}, b""
    for idx in sorted(streams):
        body = streams[idx]
        assert len(body) >= 4096
        count = (len(body) + 511) // 512
        starts[idx] = len(fat)
        fat += [len(fat) + 1 + k if k + 1 < count else end for k in range(count)]
        data += body + bytes(count * 512 - len(body))
    assert len(fat) <= 128
    fat += [free] * (128 - len(fat))
    head = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16)
    head += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + bytes(6)
    head += struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, end, 0, end, 0)
    head += struct.pack("<I", 0) + struct.pack("<I", free) * 108
    directory = b""
    for idx, e in enumerate(entries):
        name = e["name"].encode("utf-16-le")
        rec = name + bytes(64 - len(name)) + struct.pack("<HBB", len(name) + 2, e["type"], 1)
        rec += struct.pack("<III", *(none if e.get(k) is None else e[k] for k in ("left", "right", "child")))
        rec += bytes(36)
        rec += struct.pack("<IQ", starts[idx], len(streams[idx])) if idx in streams else struct.pack("<IQ", end, 0)
        directory += rec
    directory += bytes(dir_sectors * 512 - len(directory))
    return head + struct.pack("<128I", *fat) + directory + data


def make_compound_fixtures(out):
    def streams_of(names):
        return {i + 1: payload("ole " + n, 4600) for i, n in enumerate(names)}

    # A directory tree out of the format's name order: d has b and f below it, b has a and x
    # (x sorts after d, so a walk by name reaches it but a look-up by name does not), f has e
    # on its right (before f, so neither reaches it). Six streams.
    tree = [("d", "b", "f"), ("b", "a", "x"), ("f", None, "e"), ("a", None, None), ("x", None, None),
            ("e", None, None)]
    index = {name: i + 1 for i, (name, _, _) in enumerate(tree)}
    entries = [dict(name="Root Entry", type=5, child=1)]
    for name, left, right in tree:
        entries.append(dict(name=name, type=2, left=index.get(left), right=index.get(right)))
    with open(os.path.join(out, "ole_unsorted_tree.doc"), "wb") as f:
        f.write(compound_document(entries, streams_of([name for name, _, _ in tree])))

    # One stream named in letters no single-byte code page holds.
    name = "\u6A94\u6848\u540D\u7A31.txt"
    entries = [dict(name="Root Entry", type=5, child=1), dict(name=name, type=2)]
    with open(os.path.join(out, "ole_name_outside_page.doc"), "wb") as f:
        f.write(compound_document(entries, streams_of([name])))


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        make_zip_fixtures(out, work)
        make_gzip_tar_fixtures(out, work)
        make_mail_fixtures(out)
        make_compound_fixtures(out)
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
