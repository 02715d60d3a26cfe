#!/usr/bin/env python3
"""Resident memory of one process by what is mapped: each library or file,
the heap, malloc's thread arenas, thread stacks and other anonymous memory
(a library's zero-filled data next to it counts as the library's).

    bench/rss_by_mapping.py PID [smallest-kB]
"""
import collections
import re
import sys

ARENA = 64 << 20  # glibc's thread arenas are 64 MiB-aligned heaps


def main():
    pid = sys.argv[1]
    smallest = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    rss = collections.Counter()
    pss = collections.Counter()
    key, previous = None, None
    header = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$")
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            m = header.match(line)
            if m:
                start, end, perms, name = int(m[1], 16), int(m[2], 16), m[3], m[4].strip()
                base = name.rsplit("/", 1)[-1] if name.startswith("/") else None
                if name.startswith("/"):
                    key = base
                elif name:
                    key = name
                elif perms == "---p":
                    key = "[guard pages]"
                elif start % ARENA == 0 and perms == "rw-p":
                    key = "[malloc thread arenas]"
                elif previous and previous[1] == "---p" and previous[2] == start:
                    key = "[thread stacks]"
                elif previous and previous[3] and previous[2] == start:
                    key = previous[3]
                else:
                    key = "[anonymous]"
                previous = (start, perms, end, base)
            elif line.startswith("Rss:"):
                rss[key] += int(line.split()[1])
            elif line.startswith("Pss:"):
                pss[key] += int(line.split()[1])
    print(f"  {'RSS kB':>8} {'PSS kB':>8}  mapping "
          f"(total RSS {sum(rss.values())} kB, PSS {sum(pss.values())} kB)")
    rest_rss = rest_pss = 0
    for name, kb in rss.most_common():
        if kb >= smallest:
            print(f"  {kb:8d} {pss[name]:8d}  {name}")
        else:
            rest_rss += kb
            rest_pss += pss[name]
    print(f"  {rest_rss:8d} {rest_pss:8d}  (the rest, each under {smallest} kB)")


if __name__ == "__main__":
    main()
