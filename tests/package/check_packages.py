#!/usr/bin/env python3
"""Checks what scripts/package.sh left in build/dist/ against the release builds it came from.

usage: check_packages.py ROOT    (the version is the release build's, from its CMakeCache.txt)

- the zip holds exactly TavirelDesktop-VERSION/ with TavirelDesktop.exe, tavirel-convert.exe, libheif.dll and
  libde265.dll (the release builds' bytes), README.txt with CR LF line ends and the version, and LICENSE.txt and THIRD-PARTY-NOTICES.txt (the
  repository's, CR LF), the same the setup program installs;
- the tar.gz holds exactly tavirel-convert-VERSION/ with bin/tavirel-convert (executable, runs, names the version,
  libjpeg inside and no more of the C and C++ libraries than its README promises), share/man/man1/tavirel-convert.1,
  the bash completion, LICENSE, THIRD-PARTY-NOTICES and a README naming the version, owned by root; the README's
  install lines, run in a clean folder with its /usr/local made a folder of the test's, install what they say;
- the .deb is tavirel-convert VERSION for amd64, names each package once in Depends, and either has libjpeg-turbo
  linked in (Built-Using, no libjpeg dependency, lintian's override for it) or, built without the streaming
  load's hooks, uses Debian's libjpeg62-turbo; it holds exactly /usr/bin/tavirel-convert (the native-deb build's), the compressed manual page,
  the bash completion, the copyright file (machine-readable, parsed here) and the changelog;
- every package's notices name each part linked into each of its programs, read from the programs' imports and
  the archives their link maps (link-maps/) show went in: THIRD-PARTY-NOTICES a section per part whose "Used in"
  names the program, the .deb's copyright a paragraph per part;
- symbols/ holds one NAME.debug per shipped program (symbols/deb/ that of the .deb's program), and each program's
  debug link names it with its CRC;
- both Windows programs carry their manifest: asInvoker, the Windows versions they are tested for; the desktop
  program per-monitor v2 DPI awareness with the per-monitor and system-aware fallbacks, the console tool none;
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


# Which third-party part an archive given to the linker belongs to. The project's own archives (under the build
# folder) and the C library's are no third-party part of the programs. An archive not here fails the check, so that
# a new library cannot go in without its notice.
ARCHIVE_PARTS = {
    "libjpeg.a": "libjpeg-turbo", "libturbojpeg.a": "libjpeg-turbo",
    "libstdc++.a": "libstdc++", "libsupc++.a": "libstdc++",
    "libgcc.a": "libgcc", "libgcc_eh.a": "libgcc",
    "libpthread.a": "winpthreads", "libwinpthread.a": "winpthreads",
    "libmingw32.a": "MinGW-w64 runtime", "libmingwex.a": "MinGW-w64 runtime", "libmoldname.a": "MinGW-w64 runtime",
    "libmsvcrt.a": "MinGW-w64 runtime",
    "libpng.a": "libpng", "libpng16.a": "libpng", "libz.a": "zlib", "libheif.a": "libheif", "libde265.a": "libde265",
    # The import libraries of the DLLs that ship beside the Windows programs.
    "libheif.dll.a": "libheif", "libde265.dll.a": "libde265",
}
SYSTEM_ARCHIVES = {"libc_nonshared.a"}
# Shared libraries that are the system's own, not shipped: Windows' DLLs (and the desktop sync software's, which
# the conduit's host brings), the C library on Linux.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "comctl32.dll",
               "comdlg32.dll", "msvcrt.dll", "wininet.dll", "urlmon.dll", "uxtheme.dll", "ole32.dll", "shlwapi.dll",
               "version.dll", "sync20.dll", "hslog20.dll", "pdcmn21.dll"}
DLL_PARTS = {"libheif.dll": "libheif", "libde265.dll": "libde265", "libde265-0.dll": "libde265",
             "libpng16.dll": "libpng", "libpng16-16.dll": "libpng", "zlib1.dll": "zlib"}
SYSTEM_SHARED = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2", "libmvec.so.1"}


def linked_parts(link_map, program, objdump):
    """The third-party parts in a program: from the archives its link map says members came from, and from the
    shared libraries it imports that are not the system's. Unknown ones are failures."""
    parts = set()
    text = read(link_map).decode(errors="replace")
    start = text.find("Archive member included")
    end = min(i for i in (text.find("Discarded input sections"), text.find("Memory Configuration"), len(text))
              if i >= 0)
    for archive in set(re.findall(r"^(\S+\.a)\(", text[start:end], re.M)):
        name = os.path.basename(archive)
        if not os.path.isabs(archive) or name in SYSTEM_ARCHIVES:
            continue  # the project's own, or the C library's
        if name in ARCHIVE_PARTS:
            parts.add(ARCHIVE_PARTS[name])
        elif "/i686-w64-mingw32/lib/" in archive:
            parts.add("MinGW-w64 runtime")  # its import libraries of Windows' DLLs
        else:
            check(False, f"{archive} went into {os.path.basename(program)}; which third-party part is it?")
    dump = subprocess.run([objdump, "-p", program], capture_output=True, text=True).stdout
    for dll in re.findall(r"DLL Name: (\S+)", dump):
        if dll.lower() not in SYSTEM_DLLS:
            check(dll.lower() in DLL_PARTS, f"{os.path.basename(program)} imports {dll}; which part is it?")
            parts.add(DLL_PARTS.get(dll.lower(), dll))
    return parts


def notice_sections(text):
    """THIRD-PARTY-NOTICES' sections: {title: the programs its "Used in" names, as one text}."""
    sections = {}
    # The title is one line; "Used in" may run over several.
    for title, used in re.findall(r"^={78}\n([^\n]+)\nUsed in: (.*?)\n={78}$", text, re.M | re.S):
        sections[title] = used
    return sections


def check_notices(package, text, programs):
    """programs: (label in "Used in", set of parts). Each part has a section naming the program."""
    sections = notice_sections(text)
    check(sections, f"{package}'s THIRD-PARTY-NOTICES has no sections")
    for label, parts in programs:
        for part in sorted(parts):
            titles = [t for t in sections if part in t]
            if check(titles, f"{package}'s THIRD-PARTY-NOTICES has no section for {part} (in {label})"):
                check(any(re.search(r"(^|\s)" + re.escape(label) + r"($|[\s,])", sections[t]) for t in titles),
                      f"{package}'s THIRD-PARTY-NOTICES does not say {part} is in {label}")


def dep5(text):
    """The paragraphs of a machine-readable copyright file as dicts; failures for what breaks the format."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text.strip()):
        fields, name = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t"):
                if check(name is not None, f"copyright: continuation line without a field: {line!r}"):
                    fields[name] += "\n" + line
            elif check(re.match(r"^[A-Za-z-]+:", line) is not None, f"copyright: not a field: {line!r}"):
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        paragraphs.append(fields)
    head = paragraphs[0] if paragraphs else {}
    check(head.get("Format", "").startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"),
          "copyright: the first paragraph has no Format of DEP-5")
    files = [p for p in paragraphs[1:] if "Files" in p]
    texts = {p["License"].split("\n")[0].strip(): p for p in paragraphs[1:] if "Files" not in p and "License" in p}
    check(files and files[0]["Files"] == "*", "copyright: no Files: * paragraph first")
    used = set()
    for p in files:
        check("Copyright" in p and "License" in p, f"copyright: paragraph {p.get('Files')} lacks Copyright or License")
        license_name = p.get("License", "").split("\n")[0].strip()
        for name in re.split(r"\s+(?:and|or)\s+", license_name):
            used.add(name)
            check("\n" in p.get("License", "") or ("\n" in texts.get(name, {}).get("License", "")),
                  f"copyright: no text for licence {name}")
    check(set(texts) <= used, f"copyright: licence texts nobody uses: {sorted(set(texts) - used)}")
    return paragraphs


def check_readme_install(text, folder, version):
    """Runs the tarball README's install lines in its unpacked folder, /usr/local made a fresh folder of our own,
    as a fresh system would have none of the folders they install into."""
    lines = re.findall(r"^  (install .*?(?:\\\n.*?)*)$", text, re.M)
    if not check(lines, "the tarball's README has no install lines"):
        return
    with tempfile.TemporaryDirectory() as fresh:
        script = "set -e\n" + "\n".join(lines).replace("/usr/local/", fresh + "/usr/local/")
        result = subprocess.run(["bash", "-c", script], cwd=folder, capture_output=True, text=True)
        check(result.returncode == 0, f"the README's install lines fail on a fresh system: {result.stderr.strip()}")
        program = os.path.join(fresh, "usr", "local", "bin", "tavirel-convert")
        if check(os.access(program, os.X_OK), "the README's install lines install no runnable program"):
            out = subprocess.run([program, "--version"], capture_output=True, text=True).stdout
            check(out == f"tavirel-convert {version}\n", f"the installed program's --version printed {out!r}")
        for path in ("share/man/man1/tavirel-convert.1", "share/bash-completion/completions/tavirel-convert"):
            check(os.path.isfile(os.path.join(fresh, "usr", "local", path)), f"the README's lines install no {path}")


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
        shipped = ("TavirelDesktop.exe", "tavirel-convert.exe", "libheif.dll", "libde265.dll")
        check(sorted(names) == sorted([win_top] + [win_top + n for n in ("LICENSE.txt", "README.txt",
                                                                          "THIRD-PARTY-NOTICES.txt") + shipped]),
              f"zip holds {names}")
        for name, source in (("LICENSE.txt", "LICENSE"), ("THIRD-PARTY-NOTICES.txt", "THIRD-PARTY-NOTICES")):
            if win_top + name in names:
                held = archive.read(win_top + name)
                check(held == read(os.path.join(root, source)).replace(b"\n", b"\r\n"),
                      f"zip's {name} is not {source} with CR LF line ends")
                # The setup program installs the same file (installer/CMakeLists.txt).
                check(held == read(os.path.join(root, "build", "win32-release", "installer", name)),
                      f"zip's {name} is not the one the setup program installs")
        if win_top + "THIRD-PARTY-NOTICES.txt" in names:
            maps = os.path.join(root, "build", "win32-release", "link-maps")
            conduit = linked_parts(os.path.join(maps, "HesperinConduit.map"), os.path.join(win, "HesperinConduit.dll"),
                                   "i686-w64-mingw32-objdump")
            programs = [("HesperinConduit.dll", conduit)]
            for program, stem in (("TavirelDesktop.exe", "TavirelDesktop"), ("tavirel-convert.exe", "tavirel-convert")):
                programs.append((program, linked_parts(os.path.join(maps, stem + ".map"), os.path.join(win, program),
                                                       "i686-w64-mingw32-objdump")))
            check("libjpeg-turbo" in programs[1][1], "the link map shows no libjpeg-turbo in TavirelDesktop.exe")
            check_notices("the zip", archive.read(win_top + "THIRD-PARTY-NOTICES.txt").decode().replace("\r\n", "\n"),
                          programs)
        for program in shipped:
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
        want = {top, f"{top}/README", f"{top}/LICENSE", f"{top}/THIRD-PARTY-NOTICES", f"{top}/bin",
                f"{top}/bin/tavirel-convert", f"{top}/share", f"{top}/share/man", f"{top}/share/man/man1",
                f"{top}/share/man/man1/tavirel-convert.1", f"{top}/share/bash-completion",
                f"{top}/share/bash-completion/completions", f"{top}/share/bash-completion/completions/tavirel-convert"}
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
            for name in ("LICENSE", "THIRD-PARTY-NOTICES"):
                held = os.path.join(work, top, name)
                if check(os.path.isfile(held), f"no {name} in the tar.gz"):
                    check(read(held) == read(os.path.join(root, name)), f"the tar.gz's {name} is not the repository's")
            notices = os.path.join(work, top, "THIRD-PARTY-NOTICES")
            if os.path.isfile(notices) and os.path.isfile(program):
                parts = linked_parts(os.path.join(root, "build", "native-release", "link-maps", "tavirel-convert.map"),
                                     program, "objdump")
                check("libjpeg-turbo" in parts, "the link map shows no libjpeg-turbo in the tarball's program")
                check_notices("the tar.gz", read(notices).decode(), [("tavirel-convert (Linux)", parts)])
            if os.path.isfile(readme_file):
                check_readme_install(read(readme_file).decode(), os.path.join(work, top), version)
            page = os.path.join(work, top, "share", "man", "man1", "tavirel-convert.1")
            if check(os.path.isfile(page), "no manual page"):
                check(f"Tavirel {version}" in read(page).decode(), "the manual page does not carry the version")

    deb = os.path.join(dist, deb_name)
    field = lambda name: subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True).stdout.strip()
    check(field("Package") == "tavirel-convert", f"the .deb's package is {field('Package')!r}")
    check(field("Version") == version, f"the .deb's version is {field('Version')!r}")
    check(field("Architecture") == "amd64", f"the .deb's architecture is {field('Architecture')!r}")
    # The streaming load mirrors internal structs of libjpeg-turbo 2.1, which is linked in where its hooks are
    # built: then no libjpeg is asked for, and the package names the source it was built with.
    depends = [d.strip().split(" ")[0] for d in field("Depends").split(",")]
    check(len(depends) == len(set(depends)), f"the .deb names a package twice in Depends: {field('Depends')!r}")
    deb_parts = linked_parts(os.path.join(root, "build", "native-deb", "link-maps", "tavirel-convert.map"),
                             os.path.join(deb_build, "tavirel-convert"), "objdump")
    static_jpeg = "libjpeg-turbo" in deb_parts
    if static_jpeg:
        check(not any(d.startswith("libjpeg") for d in depends), f"the .deb depends on a libjpeg: {depends}")
        check(field("Built-Using").startswith("libjpeg-turbo (= "),
              f"the .deb's Built-Using does not name libjpeg-turbo: {field('Built-Using')!r}")
    else:
        check("libjpeg62-turbo" in depends, f"the .deb depends on {depends}, not libjpeg62-turbo")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["dpkg-deb", "-x", deb, work], check=True)
        files = sorted(os.path.relpath(os.path.join(d, f), work) for d, _, fs in os.walk(work) for f in fs)
        want = ["usr/bin/tavirel-convert", "usr/share/bash-completion/completions/tavirel-convert",
                "usr/share/doc/tavirel-convert/changelog.gz", "usr/share/doc/tavirel-convert/copyright"]
        want += ["usr/share/lintian/overrides/tavirel-convert"] if static_jpeg else []
        want += ["usr/share/man/man1/tavirel-convert.1.gz"]
        check(files == want, f"the .deb holds {files}")
        program = os.path.join(work, "usr", "bin", "tavirel-convert")
        if os.path.isfile(program):
            check(read(program) == read(os.path.join(deb_build, "tavirel-convert")),
                  "the .deb's tavirel-convert is not the native-deb build's")
            check(any(n.startswith("libjpeg") for n in needs(program)[0]) != static_jpeg,
                  "the .deb's program uses a shared libjpeg and has libjpeg-turbo inside, or neither")
        copyright = os.path.join(work, "usr", "share", "doc", "tavirel-convert", "copyright")
        if os.path.isfile(copyright):
            text = read(copyright).decode()
            paragraphs = dep5(text)
            check(len(paragraphs) > 1 and paragraphs[1].get("License", "").startswith("Expat"),
                  "the .deb's copyright does not give the program the MIT (Expat) licence")
            named = " ".join(p.get("Comment", "") + " " + p.get("Files", "") for p in paragraphs)
            for part in sorted(deb_parts):
                check(part in named, f"the .deb's copyright has no paragraph for {part}, linked into its program")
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
            if program == "TavirelDesktop.exe":
                # The window scales itself: per-monitor v2, then per-monitor, then system-aware on older systems.
                check("<dpiAwareness" in manifest and "PerMonitorV2, PerMonitor</dpiAwareness>" in manifest
                      and ">true/pm</dpiAware>" in manifest,
                      f"{program}'s manifest does not declare per-monitor DPI awareness with its fallbacks")
            else:
                check("<dpiAware" not in manifest and "<dpiAwareness" not in manifest,
                      f"{program}'s manifest makes a console program DPI-aware")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"packages of {version}: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
