#!/usr/bin/env python3
"""check_links.py [--nm NM] TABLE: fails when a room's library takes a symbol from a room it may
not use. Each line of TABLE is "<room> <archive> <rooms it may use...>". Only strong definitions
count: inline functions, templates and vtables are weak and belong to whoever emits them."""
import argparse
import subprocess
import sys

STRONG = set("TDBRC")


def symbols(nm, archive):
    """(defined, undefined) sets of mangled names of one archive."""
    out = subprocess.run([nm, "-P", "-A", archive], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 3:
            continue
        name, kind = fields[1], fields[2]
        if kind == "U":
            undefined.add(name)
        elif kind in STRONG:
            defined.add(name)
    return defined, undefined - defined


def demangle(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                             text=True).stdout
        return out.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", default="nm")
    parser.add_argument("table")
    args = parser.parse_args()
    rooms = []
    for line in open(args.table, encoding="utf-8"):
        fields = line.split()
        if fields:
            rooms.append((fields[0], fields[1], set(fields[2:])))
    owner, wanted = {}, {}
    for room, archive, _ in rooms:
        defined, undefined = symbols(args.nm, archive)
        for name in defined:
            owner.setdefault(name, room)
        wanted[room] = undefined
    wrong = 0
    for room, _, allowed in rooms:
        taken = {}
        for name in wanted[room]:
            source = owner.get(name)
            if source and source != room and source not in allowed:
                taken.setdefault(source, []).append(name)
        for source, names in sorted(taken.items()):
            names.sort()
            shown = ", ".join(demangle(names[:4]))
            more = f" and {len(names) - 4} more" if len(names) > 4 else ""
            print(f"links: {room} takes {shown}{more} from {source}, which it may not use")
            wrong += 1
    if wrong:
        print(f"links: {wrong} arrow(s) against the floors (cmake/Layers.cmake)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
