#!/usr/bin/env python3
"""The compiled help files of the Windows build, read back with chmlib's extract_chmLib (a reader apart
from the compiler that wrote them), each checked against the sources it was built from: it is a compiled
help file, it holds every page of its book as written, the viewer finds its contents, index and default
page, and each topic number of the project's [MAP] and [ALIAS] opens the same page in it as in the project.

    chm_test.py EXTRACT_CHMLIB HELP_SOURCE_DIR BUILD_DIR
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

EXTRACT, HELP_DIR, BUILD_DIR = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)

# Each book: its sources and the compiled file built from them.
BOOKS = [
    ("English", "", "qvtouch.chm"),
    ("German", "de", "de/qvtouch.chm"),
]


def read_project(path):
    """The sections of a .hhp file: name -> list of its lines (without blanks and comments)."""
    sections, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1].upper(), [])
            elif line and not line.startswith(";") and current is not None:
                current.append(line)
    return sections


def project_topics(sections):
    """Topic number -> page, as the [MAP] names a symbol for each number and the [ALIAS] a page for each
    symbol."""
    numbers = {}
    for line in sections.get("MAP", []):
        m = re.fullmatch(r"#define\s+(\w+)\s+(\d+)", line)
        if m:
            numbers[m.group(1)] = int(m.group(2))
    pages = dict(line.split("=", 1) for line in sections.get("ALIAS", []))
    return {numbers[symbol]: page.strip() for symbol, page in pages.items()}


def option(sections, name):
    for line in sections["OPTIONS"]:
        key, _, value = line.partition("=")
        if key.strip().lower() == name.lower():
            return value.strip()
    raise KeyError(name)


def system_entries(data):
    """The /#SYSTEM file: code -> data of each entry (after its version DWORD)."""
    entries, pos = {}, 4
    while pos + 4 <= len(data):
        code, length = struct.unpack_from("<HH", data, pos)
        entries[code] = data[pos + 4:pos + 4 + length]
        pos += 4 + length
    return entries


def text(entry):
    return entry.split(b"\0", 1)[0].decode("utf-8")


def context_map(ivb, strings):
    """Topic number -> page, as the viewer reads /#IVB: its size, then pairs of (number, offset of the
    page's name in /#STRINGS)."""
    (size,) = struct.unpack_from("<I", ivb)
    assert size == len(ivb) - 4, f"/#IVB says {size} bytes, holds {len(ivb) - 4}"
    topics = {}
    for pos in range(4, len(ivb), 8):
        number, offset = struct.unpack_from("<II", ivb, pos)
        topics[number] = strings[offset:strings.index(b"\0", offset)].decode("utf-8")
    return topics


def sitemap_pages(path):
    with open(path, encoding="utf-8") as f:
        return re.findall(r'<param name="Local" value="([^"#]+)', f.read())


class CompiledHelpFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.books = []
        for name, subdir, chm in BOOKS:
            source = os.path.join(HELP_DIR, subdir)
            chm = os.path.join(BUILD_DIR, chm)
            out = os.path.join(cls.temp.name, name)
            result = subprocess.run([EXTRACT, chm, out], capture_output=True)
            cls.books.append((name, source, chm, out, result))

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def held(self, out, page):
        """The bytes of `page` in the extracted file, or None when the file does not hold it."""
        path = os.path.join(out, page.lstrip("/"))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def test_file_is_a_compiled_help_file_that_a_reader_opens(self):
        for name, source, chm, out, result in self.books:
            with self.subTest(book=name):
                with open(chm, "rb") as f:
                    self.assertEqual(f.read(4), b"ITSF", chm)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIsNotNone(self.held(out, "#SYSTEM"), chm)

    def test_holds_every_page_of_its_book_as_written(self):
        for name, source, chm, out, _ in self.books:
            with self.subTest(book=name):
                sources = sorted(f for f in os.listdir(source) if re.search(r"\.(html|hhc|hhk)$", f))
                listed = read_project(os.path.join(source, "qvtouch.hhp"))["FILES"]
                self.assertGreaterEqual(len(sources), 9)
                self.assertTrue(set(listed) <= set(sources), listed)
                for page in sources:
                    with open(os.path.join(source, page), "rb") as f:
                        self.assertEqual(self.held(out, page), f.read(), f"{chm}: {page}")

    def test_viewer_finds_contents_index_default_page_title_and_language(self):
        for name, source, chm, out, _ in self.books:
            with self.subTest(book=name):
                project = read_project(os.path.join(source, "qvtouch.hhp"))
                system = system_entries(self.held(out, "#SYSTEM"))
                self.assertEqual(text(system[0]), option(project, "Contents file"))
                self.assertEqual(text(system[1]), option(project, "Index file"))
                self.assertEqual(text(system[2]), option(project, "Default topic"))
                self.assertEqual(text(system[3]), option(project, "Title"))
                language = int(option(project, "Language").split()[0], 16)
                self.assertEqual(struct.unpack_from("<I", system[4])[0], language)
                for code in (0, 1, 2):
                    self.assertIsNotNone(self.held(out, text(system[code])), text(system[code]))
                # Every entry of the contents and the index leads to a page of the file.
                for sitemap in (text(system[0]), text(system[1])):
                    pages = sitemap_pages(os.path.join(source, sitemap))
                    self.assertGreaterEqual(len(pages), 7, sitemap)
                    for page in pages:
                        self.assertIsNotNone(self.held(out, page), f"{sitemap} -> {page}")
                # The index is also compiled into the keyword tree that the viewer's Index tab reads.
                self.assertIsNotNone(self.held(out, "$WWKeywordLinks/BTree"))

    def test_each_topic_number_opens_the_page_the_project_names(self):
        for name, source, chm, out, _ in self.books:
            with self.subTest(book=name):
                expected = project_topics(read_project(os.path.join(source, "qvtouch.hhp")))
                self.assertEqual(len(expected), 4, expected)
                ivb, strings = self.held(out, "#IVB"), self.held(out, "#STRINGS")
                self.assertIsNotNone(ivb, f"{chm} has no map of topic numbers")
                topics = context_map(ivb, strings)
                self.assertEqual(topics, expected)
                for number, page in topics.items():
                    self.assertIsNotNone(self.held(out, page), f"topic {number} -> {page}")


if __name__ == "__main__":
    if None in (EXTRACT, HELP_DIR, BUILD_DIR):
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
