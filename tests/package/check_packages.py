#!/usr/bin/env python3
"""Checks what scripts/package.sh left in build/dist/ against the release builds it came from.

usage: check_packages.py ROOT    (the version is the release build's, from its CMakeCache.txt)

- the zip holds exactly TavirelDesktop-VERSION/ with TavirelDesktop.exe, tavirel-convert.exe (the release builds'
  bytes) and README.txt with CR LF line ends and the version;
- the tar.gz holds exactly tavirel-convert-VERSION/ with bin/tavirel-convert (executable, runs, names the version,
  libjpeg inside and no more of the C and C++ libraries than its README promises), share/man/man1/tavirel-convert.1
  and a README naming the version, owned by root;
- the .deb is tavirel-convert VERSION for amd64, depends on no libjpeg (libjpeg-turbo is linked in and named in
  Built-Using), and holds exactly /usr/bin/tavirel-convert (the native-deb build's), the compressed manual page,
  the copyright file and the changelog;
- symbols/ holds one NAME.debug per shipped program (symbols/deb/ that of the .deb's program), and each program's
  debug link names it with its CRC;
- both Windows programs carry their manifest: asInvoker, the Windows versions they are tested for, and no DPI
  awareness (the desktop program is DPI-unaware on purpose);
- the setup program is there.
"""
import gzip
import os
import re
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


def needs(program):
    """(the shared libraries the program names, the newest version of each symbol version family it needs)."""
    dynamic = subprocess.run(["objdump", "-p", program], capture_output=True, text=True).stdout
    libraries = set(re.findall(r"^\s*NEEDED\s+(\S+)$", dynamic, re.M))
    newest = {}
    for family, number in re.findall(r"\b(GLIBC|GLIBCXX|CXXABI)_([0-9.]+)\b", dynamic):
        version = tuple(int(n) for n in number.split("."))
        newest[family] = max(newest.get(family, version), version)
    return libraries, newest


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
    deb_name = f"tavirel-convert_{version}_amd64.deb"
    deb_build = os.path.join(root, "build", "native-deb", "bin")
    check(sorted(os.listdir(dist)) == sorted([zip_name, setup_name, tar_name, deb_name, "symbols"]),
          f"build/dist holds {sorted(os.listdir(dist))}")
    check(os.path.getsize(os.path.join(dist, setup_name)) > 0, "the setup program is empty")

    with zipfile.ZipFile(os.path.join(dist, zip_name)) as archive:
        names = archive.namelist()
        win_top = f"TavirelDesktop-{version}/"
        check(sorted(names) == [win_top] + [win_top + n for n in ("README.txt", "TavirelDesktop.exe",
                                                                   "tavirel-convert.exe")], f"zip holds {names}")
        for program in ("TavirelDesktop.exe", "tavirel-convert.exe"):
            if win_top + program in names:
                check(archive.read(win_top + program) == read(os.path.join(win, program)),
                      f"zip's {program} is not the build's")
        if win_top + "README.txt" in names:
            readme = archive.read(win_top + "README.txt")
            check(readme.startswith(f"Tavirel Desktop {version}\r\n".encode()), "README.txt does not name the version")
            check(readme.count(b"\n") == readme.count(b"\r\n") > 0, "README.txt has line ends other than CR LF")
            check(b"@VERSION@" not in readme, "README.txt holds an unfilled @VERSION@")
            check(readme.isascii(), "README.txt is not plain ANSI (ASCII) text")

    top = f"tavirel-convert-{version}"
    with tarfile.open(os.path.join(dist, tar_name)) as archive:
        members = {m.name: m for m in archive.getmembers()}
        want = {top, f"{top}/README", f"{top}/bin", f"{top}/bin/tavirel-convert", f"{top}/share",
                f"{top}/share/man", f"{top}/share/man/man1", f"{top}/share/man/man1/tavirel-convert.1"}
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
                # What the README promises a system must have: glibc 2.34, the C++ runtime being inside.
                libraries, newest = needs(program)
                allowed = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}
                check(libraries <= allowed, f"the tarball's program needs {sorted(libraries - allowed)}")
                for family, most in (("GLIBC", (2, 34)), ("GLIBCXX", (0,)), ("CXXABI", (0,))):
                    check(newest.get(family, most) <= most,
                          f"the tarball's program needs {family} {newest.get(family)}, newer than the README says")
            readme_file = os.path.join(work, top, "README")
            if check(os.path.isfile(readme_file), "no README in the tar.gz"):
                text = read(readme_file).decode()
                check(text.startswith(f"tavirel-convert {version} for Linux"), "the README does not name the version")
                check("@" not in text.replace("tavirel@", ""), "the README holds an unfilled @...@")
                check("glibc 2.34" in text and "GCC 12" in text, "the README does not say what the program needs")
            page = os.path.join(work, top, "share", "man", "man1", "tavirel-convert.1")
            if check(os.path.isfile(page), "no manual page"):
                check(f"Tavirel {version}" in read(page).decode(), "the manual page does not carry the version")

    deb = os.path.join(dist, deb_name)
    field = lambda name: subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True).stdout.strip()
    check(field("Package") == "tavirel-convert", f"the .deb's package is {field('Package')!r}")
    check(field("Version") == version, f"the .deb's version is {field('Version')!r}")
    check(field("Architecture") == "amd64", f"the .deb's architecture is {field('Architecture')!r}")
    # The streaming load mirrors internal structs of libjpeg-turbo 2.1, which is linked in: no libjpeg is asked
    # for, and the package names the source it was built with.
    depends = [d.strip().split(" ")[0] for d in field("Depends").split(",")]
    check(not any(d.startswith("libjpeg") for d in depends), f"the .deb depends on a libjpeg: {depends}")
    check(field("Built-Using").startswith("libjpeg-turbo (= "),
          f"the .deb's Built-Using does not name libjpeg-turbo: {field('Built-Using')!r}")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["dpkg-deb", "-x", deb, work], check=True)
        files = sorted(os.path.relpath(os.path.join(d, f), work) for d, _, fs in os.walk(work) for f in fs)
        want = ["usr/bin/tavirel-convert", "usr/share/doc/tavirel-convert/changelog.gz",
                "usr/share/doc/tavirel-convert/copyright", "usr/share/lintian/overrides/tavirel-convert",
                "usr/share/man/man1/tavirel-convert.1.gz"]
        check(files == want, f"the .deb holds {files}")
        program = os.path.join(work, "usr", "bin", "tavirel-convert")
        if os.path.isfile(program):
            check(read(program) == read(os.path.join(deb_build, "tavirel-convert")),
                  "the .deb's tavirel-convert is not the native-deb build's")
            check(not any(n.startswith("libjpeg") for n in needs(program)[0]),
                  "the .deb's program uses a shared libjpeg")
        page = os.path.join(work, "usr", "share", "man", "man1", "tavirel-convert.1.gz")
        if os.path.isfile(page):
            check(gzip.decompress(read(page)) == read(os.path.join(root, "docs", "tavirel-convert.1")),
                  "the .deb's manual page is not docs/tavirel-convert.1")
        changelog = os.path.join(work, "usr", "share", "doc", "tavirel-convert", "changelog.gz")
        if os.path.isfile(changelog):
            check(gzip.decompress(read(changelog)).decode().startswith(f"tavirel-convert ({version}) "),
                  "the .deb's changelog does not begin with this version")

    symbols = os.path.join(dist, "symbols")
    shipped = [(os.path.join(win, name), "i686-w64-mingw32-objcopy", "")
               for name in ("TavirelDesktop.exe", "tavirel-convert.exe", "HesperinConduit.dll")]
    shipped.append((os.path.join(native, "tavirel-convert"), "objcopy", ""))
    shipped.append((os.path.join(deb_build, "tavirel-convert"), "objcopy", "deb"))
    held = sorted(os.path.relpath(os.path.join(d, f), symbols) for d, _, fs in os.walk(symbols) for f in fs)
    check(held == sorted(os.path.join(folder, os.path.basename(p) + ".debug") for p, _, folder in shipped),
          f"symbols/ holds {held}")
    for program, objcopy, folder in shipped:
        name = os.path.basename(program) + ".debug"
        link = debug_link(objcopy, program)
        symbol_file = os.path.join(symbols, folder, name)
        if check(link is not None, f"{program} has no debug link") and os.path.isfile(symbol_file):
            check(link == (name, zlib.crc32(read(symbol_file))),
                  f"{program}'s debug link {link} does not match symbols/{os.path.join(folder, name)}")

    for program, identity in (("TavirelDesktop.exe", b"Korvane.Tavirel.Desktop"),
                              ("tavirel-convert.exe", b"Korvane.Tavirel.Convert")):
        data = read(os.path.join(win, program))
        at = data.find(b'name="' + identity + b'"')
        start, end = data.rfind(b"<assembly", 0, at), data.find(b"</assembly>", at)
        if check(at >= 0 and start >= 0 and end > at, f"{program} carries no manifest of its own"):
            manifest = data[start:end].decode()
            check('<requestedExecutionLevel level="asInvoker"' in manifest, f"{program}'s manifest is not asInvoker")
            check("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in manifest and "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
                  in manifest, f"{program}'s manifest names neither Windows 10 nor Windows 7 as supported")
            check("<dpiAware" not in manifest and "<dpiAwareness" not in manifest,
                  f"{program}'s manifest makes it DPI-aware")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"packages of {version}: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
