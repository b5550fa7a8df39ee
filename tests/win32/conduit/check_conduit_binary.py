#!/usr/bin/env python3
"""Checks HesperinConduit.dll's export and import tables as the toolchain's objdump reports them.

usage: check_conduit_binary.py OBJDUMP DLL
"""
import re
import subprocess
import sys

EXPORTS = {"OpenConduit", "GetConduitName", "GetConduitVersion", "GetConduitInfo", "ConfigureConduit"}


def imports_by_library(text):
    """{library name in upper case: [(ordinal or hint, name or None)]} from the import tables."""
    tables = {}
    current = None
    for line in text.splitlines():
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match:
            current = tables.setdefault(match.group(1).upper(), [])
            continue
        if current is None:
            continue
        entry = re.match(r"\s*([0-9a-f]+)\s+(\d+)\s+(\S+)", line)
        if entry:
            name = entry.group(3)
            current.append((int(entry.group(2)), None if name == "<none>" else name))
        elif not line.strip():
            current = None
    return tables


def export_names(text):
    block = text.split("[Ordinal/Name Pointer] Table", 1)
    if len(block) < 2:
        return set()
    names = set()
    for line in block[1].splitlines()[1:]:
        match = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
        if not match:
            break
        names.add(match.group(1))
    return names


def main():
    objdump, dll = sys.argv[1], sys.argv[2]
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    failures = []

    names = export_names(text)
    if names != EXPORTS:
        failures.append(f"exports are {sorted(names)}, expected exactly {sorted(EXPORTS)}")

    tables = imports_by_library(text)
    sync = tables.get("SYNC20.DLL", [])
    by_ordinal = sorted(ordinal for ordinal, name in sync if name is None)
    by_name = sorted(name for _, name in sync if name is not None)
    if by_ordinal != [22, 23, 27, 28, 43] or by_name != ["SyncReadAppPreference"]:
        failures.append(f"SYNC20.dll imports are {sync}")
    log = tables.get("HSLOG20.DLL", [])
    if log != [(52, None)]:
        failures.append(f"HSLOG20.dll imports are {log}")
    # The download is WinINet's, bounded by the conduit itself; urlmon's unbounded one must not come back.
    wininet = {name for _, name in tables.get("WININET.DLL", [])}
    if not {"HttpSendRequestA", "InternetQueryDataAvailable", "InternetReadFile"} <= wininet:
        failures.append(f"WinINet imports are {sorted(n for n in wininet if n)}")
    if "URLMON.DLL" in tables:
        failures.append("urlmon.dll is imported")
    if any(library.startswith("PDCMN") for library in tables):
        failures.append("the common-dialog library is imported at load time")
    # One file: no MinGW runtime DLL has to travel with the conduit.
    for library in tables:
        if library.startswith(("LIBGCC", "LIBSTDC++", "LIBWINPTHREAD")):
            failures.append(f"{library} would have to travel with the conduit")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
