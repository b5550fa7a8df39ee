#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES from the licence texts of the parts the release programs are built with.

usage: scripts/third-party-notices.py [OUTPUT]    (default: THIRD-PARTY-NOTICES at the repository's root)

The texts come from where this machine keeps them: libjpeg-turbo's from the Debian source tree that
scripts/setup.sh unpacks into build/cache/libjpeg-turbo-source (README.ijg, LICENSE.md and its
debian/copyright), the MinGW-w64 runtime's and winpthreads' from the copyright file of Debian's mingw-w64
packages, and GCC's runtime library exception and the GPL from the copyright file of Debian's gcc-12-base and
common-licenses. Run it again when one of the parts changes version; tests/package/check_packages.py holds the
packages to the file.
"""
import glob
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINDOWS = ["TavirelDesktop.exe", "tavirel-convert.exe"]
CONDUIT = ["HesperinConduit.dll (the conduit inside both Windows programs, installed as Hesperin.dll)"]
LINUX = ["tavirel-convert (Linux)"]
RULE = "=" * 78


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def version_of(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True,
                          check=True).stdout


def paragraphs(copyright_text):
    """The paragraphs of a machine-readable copyright file, each as (fields dict, its text)."""
    result = []
    for block in re.split(r"\n\s*\n(?=\S)", copyright_text.strip()):
        fields, name = {}, None
        for line in block.split("\n"):
            if line[:1] not in (" ", "\t") and ":" in line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
            elif name:
                fields[name] += "\n" + line
        result.append((fields, block))
    return result


def section(title, used_in, body):
    """A part's notice: its title, the programs that hold it (one a line), its texts."""
    programs = ("\n" + " " * len("Used in: ")).join(used_in)
    return f"{RULE}\n{title}\nUsed in: {programs}\n{RULE}\n\n{body.strip()}\n\n\n"


def libjpeg_turbo():
    trees = sorted(glob.glob(os.path.join(ROOT, "build", "cache", "libjpeg-turbo-source", "libjpeg-turbo-*")))
    if not trees:
        sys.exit("no libjpeg-turbo source tree in build/cache (scripts/setup.sh unpacks it)")
    tree = trees[-1]
    version = os.path.basename(tree).split("-", 2)[2]
    ijg = read(os.path.join(tree, "README.ijg"))
    legal = ijg[ijg.index("LEGAL ISSUES\n====="):ijg.index("REFERENCES\n=====")].strip()
    licenses = read(os.path.join(tree, "LICENSE.md"))
    intro = licenses[licenses.index("libjpeg-turbo is covered"):licenses.index("Complying with")].strip()
    bsd = licenses[licenses.index("The Modified (3-clause) BSD License\n"):licenses.index("Why Three Licenses?")]
    bsd = bsd.replace("<br>", "").strip()
    zlib = next(fields["License"] for fields, _ in paragraphs(read(os.path.join(tree, "debian", "copyright")))
                if fields.get("License", "").startswith("Zlib\n") and "Files" not in fields)
    zlib_text = "\n".join(line[1:] if line.startswith(" ") else line for line in zlib.split("\n")[1:])
    zlib_text = re.sub(r"^\.\s*$", "", zlib_text, flags=re.M)
    simd = ("The SIMD extensions: Copyright 2009 Pierre Ossman for Cendio AB; Copyright (C) 2009-2023\n"
            "D. R. Commander; Copyright (C) 2015-2016, 2018, 2022 Matthieu Darbois; based on the x86 SIMD\n"
            "extension for IJG JPEG library, Copyright (C) 1999-2006 MIYASAKA Masaru.")
    body = (f"This software is based in part on the work of the Independent JPEG Group.\n\n{intro}\n\n\n"
            f"The IJG License (from README.ijg)\n---------------------------------\n\n{legal}\n\n\n{bsd}\n\n\n"
            f"The zlib License\n----------------\n\n{simd}\n\n{zlib_text.strip()}")
    return section(f"libjpeg-turbo {version}", WINDOWS + LINUX, body)


def mingw(wanted, title, used_in):
    """The paragraphs of Debian's mingw-w64 copyright file for the files wanted(name) picks, and the licence
    texts they name."""
    all_paragraphs = paragraphs(read("/usr/share/doc/mingw-w64-common/copyright"))
    chosen = [(f, text) for f, text in all_paragraphs if "Files" in f and any(wanted(n) for n in f["Files"].split())]
    named = set()
    for fields, _ in chosen:
        named.update(re.split(r"\s+(?:and|or)\s+", fields["License"].split("\n")[0]))
    texts = [text for fields, text in all_paragraphs
             if "Files" not in fields and fields.get("License", "").split("\n")[0] in named]
    version = version_of("mingw-w64-i686-dev").split("-")[0]
    body = ("From the copyright file of Debian's mingw-w64 " + version + " packages, in its machine-readable\n"
            "format: each paragraph names the source files it covers, its copyright and licence.\n\n" +
            "\n\n".join(text for _, text in chosen) + "\n\n" + "\n\n".join(texts))
    return section(f"{title} (mingw-w64 {version})", used_in, body)


def gcc():
    text = read("/usr/share/doc/gcc-12-base/copyright")
    exception = text[text.index("GCC RUNTIME LIBRARY EXCEPTION"):text.index("libquadmath/*.[hc]:")].strip()
    gpl = read("/usr/share/common-licenses/GPL-3").strip()
    version = version_of("gcc-12-base").split("-")[0]
    body = ("libgcc (the compiler's support routines and its unwinder) and libstdc++ (the C++ standard library)\n"
            "of GCC are linked into the programs. They are Copyright (C) Free Software Foundation, Inc., and\n"
            "licensed under the GNU General Public License, version 3 or later, with version 3.1 of the GCC\n"
            "Runtime Library Exception, which permits propagating programs built with them under terms of the\n"
            "builder's choice. Both texts follow.\n\n\n" + exception + "\n\n\n" + gpl)
    return section(f"libgcc and libstdc++ (GCC {version})", WINDOWS + CONDUIT + LINUX, body)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "THIRD-PARTY-NOTICES")
    head = ("Tavirel Desktop: third-party notices\n"
            "====================================\n\n"
            "Tavirel Desktop is under the MIT licence (LICENSE). Its programs are built with parts of the\n"
            "projects below, which are linked into them; each part's licence follows in full, and \"Used in\"\n"
            "names the programs that hold it. The desktop sync software's libraries and the system's own\n"
            "(Windows' DLLs, the C library on Linux) are not part of these programs.\n\n\n")
    crt = mingw(lambda n: n == "*" or n.startswith("mingw-w64-crt/"), "The MinGW-w64 runtime",
                WINDOWS + CONDUIT)
    threads = mingw(lambda n: n.startswith("mingw-w64-libraries/winpthreads/") and "tests_pthread" not in n,
                    "winpthreads", WINDOWS + CONDUIT)
    with open(output, "w", encoding="utf-8") as f:
        f.write(head + libjpeg_turbo() + crt + threads + gcc())


if __name__ == "__main__":
    main()
