#!/usr/bin/env python3
"""Checks what scripts/package.sh left in build/dist/ against the release builds it came from.

usage: check_packages.py ROOT    (the version is the release build's, from its CMakeCache.txt)

- the zip holds exactly TavirelDesktop.exe, tavirel-convert.exe (the release builds' bytes) and README.txt with
  CR LF line ends and the version;
- the tar.gz holds exactly tavirel-convert-VERSION/ with bin/tavirel-convert (executable, runs, names the version)
  and share/man/man1/tavirel-convert.1, owned by root;
- symbols/ holds one NAME.debug per shipped program, and each program's debug link names it with its CRC;
- the setup program is there.
"""
import os
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile
import zlib

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read(path):
    with open(path, "rb") as f:
        return f.read()


def debug_link(objcopy, program):
    """(file name, CRC) of the program's .gnu_debuglink section, or None."""
    with tempfile.TemporaryDirectory() as work:
        section = os.path.join(work, "link")
        result = subprocess.run([objcopy, "--dump-section", ".gnu_debuglink=" + section, program,
                                 os.path.join(work, "copy")], capture_output=True)
        if result.returncode != 0:
            return None
        data = read(section)
    return data.split(b"\0", 1)[0].decode(), struct.unpack("<I", data[-4:])[0]


def main():
    root = sys.argv[1]
    with open(os.path.join(root, "build", "win32-release", "CMakeCache.txt")) as cache:
        version = next(line.split("=", 1)[1].strip() for line in cache
                       if line.startswith("CMAKE_PROJECT_VERSION:"))
    dist = os.path.join(root, "build", "dist")
    win = os.path.join(root, "build", "win32-release", "bin")
    native = os.path.join(root, "build", "native-release", "bin")

    zip_name = f"TavirelDesktop-{version}-win32.zip"
    setup_name = f"TavirelDesktop-{version}-setup.exe"
    tar_name = f"tavirel-convert-{version}-linux-x86_64.tar.gz"
    check(sorted(os.listdir(dist)) == sorted([zip_name, setup_name, tar_name, "symbols"]),
          f"build/dist holds {sorted(os.listdir(dist))}")
    check(os.path.getsize(os.path.join(dist, setup_name)) > 0, "the setup program is empty")

    with zipfile.ZipFile(os.path.join(dist, zip_name)) as archive:
        names = archive.namelist()
        check(sorted(names) == ["README.txt", "TavirelDesktop.exe", "tavirel-convert.exe"], f"zip holds {names}")
        for program in ("TavirelDesktop.exe", "tavirel-convert.exe"):
            if program in names:
                check(archive.read(program) == read(os.path.join(win, program)), f"zip's {program} is not the build's")
        if "README.txt" in names:
            readme = archive.read("README.txt")
            check(readme.startswith(f"Tavirel Desktop {version}\r\n".encode()), "README.txt does not name the version")
            check(readme.count(b"\n") == readme.count(b"\r\n") > 0, "README.txt has line ends other than CR LF")
            check(b"@VERSION@" not in readme, "README.txt holds an unfilled @VERSION@")
            check(readme.isascii(), "README.txt is not plain ANSI (ASCII) text")

    top = f"tavirel-convert-{version}"
    with tarfile.open(os.path.join(dist, tar_name)) as archive:
        members = {m.name: m for m in archive.getmembers()}
        want = {top, f"{top}/bin", f"{top}/bin/tavirel-convert", f"{top}/share", f"{top}/share/man",
                f"{top}/share/man/man1", f"{top}/share/man/man1/tavirel-convert.1"}
        check(set(members) == want, f"tar.gz holds {sorted(members)}")
        check(all(m.uid == 0 and m.gid == 0 for m in members.values()), "tar.gz members not owned by root")
        with tempfile.TemporaryDirectory() as work:
            safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
            archive.extractall(work, **safe)
            program = os.path.join(work, top, "bin", "tavirel-convert")
            if check(os.path.isfile(program), "no bin/tavirel-convert"):
                check(os.stat(program).st_mode & stat.S_IXUSR, "bin/tavirel-convert is not executable")
                check(read(program) == read(os.path.join(native, "tavirel-convert")),
                      "the tar.gz's tavirel-convert is not the build's")
                out = subprocess.run([program, "--version"], capture_output=True, text=True).stdout
                check(out == f"tavirel-convert {version}\n", f"--version printed {out!r}")
            page = os.path.join(work, top, "share", "man", "man1", "tavirel-convert.1")
            if check(os.path.isfile(page), "no manual page"):
                check(f"Tavirel {version}" in read(page).decode(), "the manual page does not carry the version")

    symbols = os.path.join(dist, "symbols")
    shipped = [(os.path.join(win, name), "i686-w64-mingw32-objcopy")
               for name in ("TavirelDesktop.exe", "tavirel-convert.exe", "HesperinConduit.dll")]
    shipped.append((os.path.join(native, "tavirel-convert"), "objcopy"))
    check(sorted(os.listdir(symbols)) == sorted(os.path.basename(p) + ".debug" for p, _ in shipped),
          f"symbols/ holds {sorted(os.listdir(symbols))}")
    for program, objcopy in shipped:
        name = os.path.basename(program) + ".debug"
        link = debug_link(objcopy, program)
        symbol_file = os.path.join(symbols, name)
        if check(link is not None, f"{program} has no debug link") and os.path.isfile(symbol_file):
            check(link == (name, zlib.crc32(read(symbol_file))),
                  f"{program}'s debug link {link} does not match symbols/{name}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"packages of {version}: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
