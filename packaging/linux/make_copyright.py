#!/usr/bin/env python3
"""Writes the Debian package's copyright file (machine-readable, DEP-5) for the program as it was linked.

usage: make_copyright.py LINK_MAP OUTPUT

A paragraph for the program itself and one for each third-party part linked into it: always libgcc and
libstdc++ (the release is linked with -static-libstdc++ -static-libgcc), and libjpeg-turbo when the link map
shows its archive went in (otherwise the package uses Debian's libjpeg62-turbo, whose own copyright file covers
it). libjpeg-turbo's licence texts are those of Debian's own copyright file for it.
"""
import re
import sys

GCC_EXCEPTION = """\
 This program is free software; you can redistribute it and/or modify it
 under the terms of the GNU General Public License as published by the Free
 Software Foundation; either version 3, or (at your option) any later version.
 .
 This program is distributed in the hope that it will be useful, but WITHOUT
 ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS
 FOR A PARTICULAR PURPOSE. See the GNU General Public License for more details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in /usr/share/common-licenses/GPL-3.
 .
 .
"""


EXPAT = """\
 Permission is hereby granted, free of charge, to any person obtaining a copy
 of this software and associated documentation files (the "Software"), to deal
 in the Software without restriction, including without limitation the rights
 to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
 copies of the Software, and to permit persons to whom the Software is
 furnished to do so, subject to the following conditions:
 .
 The above copyright notice and this permission notice shall be included in
 all copies or substantial portions of the Software.
 .
 THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
 IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
 FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
 AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
 LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
 OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
 SOFTWARE."""


def gcc_exception():
    """The GCC Runtime Library Exception's text as Debian's gcc-12-base copyright file holds it, as the lines of a
    DEP-5 licence text."""
    text = open("/usr/share/doc/gcc-12-base/copyright", encoding="utf-8").read()
    exception = text[text.index("GCC RUNTIME LIBRARY EXCEPTION"):text.index("libquadmath/*.[hc]:")].strip()
    return "\n".join(" " + line if line.strip() else " ." for line in exception.split("\n"))


def linked_archives(link_map):
    """The names of the archives a GNU ld map says members were taken from."""
    text = open(link_map, encoding="utf-8", errors="replace").read()
    start = text.find("Archive member included")
    end = min(i for i in (text.find("Discarded input sections"), text.find("Memory Configuration"), len(text))
              if i >= 0)
    return {m.rsplit("/", 1)[-1] for m in re.findall(r"^(\S+\.a)\(", text[start:end], re.M)}


def standalone_licenses(copyright_file, names):
    """The License paragraphs without Files of a DEP-5 file, for the licence names wanted, by name."""
    found = {}
    for block in re.split(r"\n\s*\n(?=\S)", open(copyright_file, encoding="utf-8").read()):
        if block.startswith("License:") and "\nFiles:" not in block and "\n" in block:
            name = block.split("\n", 1)[0].split(":", 1)[1].strip()
            if name in names and name not in found:
                found[name] = block.strip()
    missing = set(names) - set(found)
    if missing:
        sys.exit(f"{copyright_file} has no licence text for {sorted(missing)}")
    return found


def main():
    link_map, output = sys.argv[1:3]
    archives = linked_archives(link_map)
    paragraphs = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: Tavirel Desktop\n"
        "Upstream-Contact: Korvane <tavirel@korvane.example>",
        "Files: *\nCopyright: 2026 the Tavirel Desktop developers\nLicense: Expat",
        "Files: gcc/libgcc/* gcc/libstdc++-v3/*\n"
        "Copyright: Free Software Foundation, Inc.\n"
        "License: GPL-3+ with GCC-exception-3.1\n"
        "Comment: libgcc (its unwinder) and libstdc++ of GCC 12, linked into\n"
        " /usr/bin/tavirel-convert.",
    ]
    licenses = ["License: Expat\n" + EXPAT, "License: GPL-3+ with GCC-exception-3.1\n" + GCC_EXCEPTION + gcc_exception()]
    if "libjpeg.a" in archives:
        paragraphs.append(
            "Files: libjpeg-turbo/*\n"
            "Copyright: 1991-2020 Thomas G. Lane, Guido Vollbeding\n"
            "           2009-2023 D. R. Commander\n"
            "           2015 Viktor Szathmáry\n"
            "           2009 Pierre Ossman for Cendio AB\n"
            "           1999-2006 MIYASAKA Masaru\n"
            "License: BSD-BY-LC-NE and BSD-3-clause and Zlib\n"
            "Comment: libjpeg-turbo, linked into /usr/bin/tavirel-convert. This software is\n"
            " based in part on the work of the Independent JPEG Group.")
        found = standalone_licenses("/usr/share/doc/libjpeg62-turbo/copyright",
                                    ["BSD-BY-LC-NE", "BSD-3-clause", "Zlib"])
        licenses += [found["BSD-BY-LC-NE"], found["BSD-3-clause"], found["Zlib"]]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n\n".join(paragraphs + licenses) + "\n")


if __name__ == "__main__":
    main()
