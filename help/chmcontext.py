#!/usr/bin/env python3
"""Makes the topic numbers of a compiled help file built by chmcmd open their pages.

The help viewer opens a topic number through the file's /#IVB map: pairs of (number, offset of the page's
name in /#STRINGS). chmcmd 3.2 writes the page's name there with the absolute path of the project's folder
in front ("/build/help/mainwindow.html"), a page no help file holds, so every topic number would open
nothing. The page's own name is the tail of that string: this rewrites /#IVB with each offset moved past
the folder, stored uncompressed at the end of the file, and points the file's directory at it. The strings
and the compressed pages stay as they are. A map whose names are already relative is left alone.

    chmcontext.py CHMLS CHM PROJECT_DIR

CHMLS is chmls (it reads the compressed /#IVB and /#STRINGS). Exits 1 with a message when CHM is missing
(chmcmd reports a failed compile as success) or not what this expects (no map, a name outside the
project's folder, a directory it cannot rewrite).
"""
import os
import struct
import subprocess
import sys
import tempfile


def fail(message):
    sys.exit(f"chmcontext: {message}")


def read_encint(data, pos):
    """A directory number: 7 bits a byte, most significant first, the high bit set on all but the last."""
    value = 0
    while True:
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, pos


def encint(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def read_listing_entries(chunk):
    """The entries of a PMGL chunk: (name, section, offset, length) in their order."""
    free = struct.unpack_from("<I", chunk, 4)[0]
    end = len(chunk) - free
    entries = []
    pos = 0x14
    while pos < end:
        size, pos = read_encint(chunk, pos)
        name = bytes(chunk[pos:pos + size])
        pos += size
        section, pos = read_encint(chunk, pos)
        offset, pos = read_encint(chunk, pos)
        length, pos = read_encint(chunk, pos)
        entries.append((name, section, offset, length))
    return entries


def write_listing_chunk(header, entries, chunk_size, density):
    """A PMGL chunk with `entries`, laid out as chmcmd lays it: the quick reference at its end holds the
    place of every (1 + 2**density)-th entry (the 5th, 10th, ... for density 2, from the first entry's
    place), nearest the end first, and the number of entries last."""
    body = bytearray()
    places = []
    step = 1 + (1 << density)
    for i, (name, section, offset, length) in enumerate(entries):
        if (i + 1) % step == 0:
            places.append(len(body))
        body += encint(len(name)) + name + encint(section) + encint(offset) + encint(length)
    quickref = bytearray()
    for place in reversed(places):
        quickref += struct.pack("<H", place)
    quickref += struct.pack("<H", len(entries))
    free = chunk_size - 0x14 - len(body)
    if free < len(quickref):
        fail("the directory chunk has no room for the rewritten entry")
    chunk = bytearray(header[:0x14]) + body + bytes(free - len(quickref)) + quickref
    struct.pack_into("<I", chunk, 4, free)
    return chunk


def extract(chmls, chm, name, folder):
    target = os.path.join(folder, name.strip("/#"))
    subprocess.run([chmls, "extract", chm, name, target], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    if not os.path.isfile(target):
        fail(f"{chm} holds no {name}")
    with open(target, "rb") as f:
        return f.read()


def main():
    if len(sys.argv) != 4:
        fail("usage: chmcontext.py CHMLS CHM PROJECT_DIR")
    chmls, chm, project_dir = sys.argv[1:]
    chm = os.path.abspath(chm)
    prefix = (os.path.abspath(project_dir).rstrip("/") + "/").encode()
    if not os.path.isfile(chm):
        fail(f"chmcmd made no {chm}")

    with tempfile.TemporaryDirectory() as folder:
        ivb = extract(chmls, chm, "/#IVB", folder)
        strings = extract(chmls, chm, "/#STRINGS", folder)

    count = struct.unpack_from("<I", ivb)[0]
    if count != len(ivb) - 4 or count % 8:
        fail(f"{chm}: /#IVB is not a map of topic numbers")
    fixed = bytearray(ivb)
    changed = False
    for pos in range(4, len(ivb), 8):
        number, offset = struct.unpack_from("<II", ivb, pos)
        name = strings[offset:strings.index(b"\0", offset)]
        if name.startswith(prefix):
            struct.pack_into("<I", fixed, pos + 4, offset + len(prefix))
            changed = True
        elif name.startswith(b"/") or not name:
            fail(f"{chm}: topic {number} names {name!r}, outside {prefix.decode()}")
    if not changed:
        return

    with open(chm, "rb") as f:
        data = bytearray(f.read())
    if data[:4] != b"ITSF":
        fail(f"{chm} is not a compiled help file")
    version = struct.unpack_from("<I", data, 4)[0]
    hs0_offset, _, dir_offset, dir_length = struct.unpack_from("<QQQQ", data, 0x38)
    content_offset = struct.unpack_from("<Q", data, 0x58)[0] if version >= 3 else dir_offset + dir_length
    if data[dir_offset:dir_offset + 4] != b"ITSP":
        fail(f"{chm}: no directory")
    header_length, _, chunk_size, density = struct.unpack_from("<IIII", data, dir_offset + 8)
    chunk_count = struct.unpack_from("<I", data, dir_offset + 0x2C)[0]

    # The new map goes uncompressed (section 0) at the end of the file.
    ivb_offset = len(data) - content_offset
    data += fixed
    for index in range(chunk_count):
        start = dir_offset + header_length + index * chunk_size
        chunk = data[start:start + chunk_size]
        if chunk[:4] != b"PMGL":
            continue
        entries = read_listing_entries(chunk)
        if write_listing_chunk(chunk, entries, chunk_size, density) != chunk:
            fail(f"{chm}: a directory chunk is not laid out as expected")
        names = [entry[0] for entry in entries]
        if b"/#IVB" not in names:
            continue
        i = names.index(b"/#IVB")
        entries[i] = (b"/#IVB", 0, ivb_offset, len(fixed))
        data[start:start + chunk_size] = write_listing_chunk(chunk, entries, chunk_size, density)
        break
    else:
        fail(f"{chm}: the directory names no /#IVB")
    struct.pack_into("<Q", data, hs0_offset + 8, len(data))

    with open(chm + ".tmp", "wb") as f:
        f.write(data)
    os.replace(chm + ".tmp", chm)


if __name__ == "__main__":
    main()
