#!/usr/bin/env python3
"""Writes the large and hostile recordings that the scale measurements read.

Usage: hostile_recordings.py KIND N OUT      (OUT ending in .bplist: a binary property list)

Kinds (N is the count each makes):
  lists     six N-entry lists: processes, listening sockets, accounts, set-id programs,
            start-up entries and /dev strays (N = 200000 is the entry bound)
  sockets   N processes, each holding a listening socket and a packet socket of its own
  packages  N packaged paths in `packages`
  modules   N kernel modules in `kernelIntegrity`
  traced    N traced processes, each with its traces
  pids      two processes, the second with pid N, a largest pid of 2^31-1 and a task count
            that does not add up, so that the hidden-process probe runs
  deep      an XML list nested N levels, its tags written with spaces
  wide      a recording with an XML list of N entries under an unknown key, its tag written
            with a space and a comment holding a closing tag inside
  controls  a recording whose names hold every C0 control byte (N is ignored)

Run a command over the result with /usr/bin/time -v to read its peak memory, for example
  hostile_recordings.py lists 200000 /tmp/lists.plist
  /usr/bin/time -v build/src/tarnwick --device /tmp/lists.plist facts
"""
import plistlib
import re
import sys


def linux(**keys):
    recording = {"formatVersion": 1, "name": "hostile", "profile": "linux",
                 "application": {"pid": 1}, "probes": {"processListing": True}}
    recording.update(keys)
    return recording


def processes(n, **extra):
    return [dict({"pid": pid, "ppid": 1, "path": "/usr/bin/p%d" % pid}, **extra)
            for pid in range(2, n + 2)]


def lists(n):
    return linux(
        processes=processes(n),
        listeningSockets=[{"protocol": "TCP", "address": "10.0.%d.%d" % (i // 256 % 256, i % 256),
                           "port": 1 + i % 65535, "holders": [i + 2]} for i in range(n)],
        accounts=[{"name": "u%d" % i, "user": 1000 + i, "password": "locked"} for i in range(n)],
        setIdPrograms=[{"path": "/usr/bin/s%d" % i, "owner": 0, "setUser": True}
                       for i in range(n)],
        persistence=[{"file": "/etc/cron.d/c%d" % i, "line": 1, "command": "/bin/true"}
                     for i in range(n)],
        deviceFolderStrays=[{"path": "/dev/x%d" % i, "kind": "file"} for i in range(n)])


def sockets(n):
    return linux(
        processes=processes(n),
        listeningSockets=[{"protocol": "TCP", "address": "0.0.0.0", "port": 1 + i % 65535,
                           "holders": [i + 2]} for i in range(n)],
        packetSockets=[{"socket": n + 1 + i, "protocol": 3, "holders": [i + 2]}
                       for i in range(n)])


def packages(n):
    return linux(packages={"/usr/lib/l%d.so" % i: "p%d" % i for i in range(n)})


def modules(n):
    return linux(kernelIntegrity={"taint": 0, "modules": {"m%d" % i: "O" for i in range(n)}})


def traced(n):
    return linux(processes=processes(n, traced=True, traces={
        "name": "p", "commandName": "p", "user": 0, "tracer": 1}))


def pids(n):
    return linux(processes=[{"pid": 1, "threads": 1}, {"pid": n, "threads": 1}],
                 probes={"processListing": True, "largestPid": 2**31 - 1, "taskCount": 3})


# plistlib writes no control byte: each name holds a stand-in that main() replaces.
CONTROLS = "".join(chr(c) for c in range(1, 32) if c not in (9, 10, 13))


def controls(_):
    return linux(name="hostile@@", accounts=[{"name": "a@@", "user": 1, "password": "set"}])


def deep(n, out):
    with open(out, "w") as f:
        f.write('<?xml version="1.0"?>\n<plist version="1.0">')
        f.write("<array >" * n)
        f.write("</array >" * n)
        f.write("</plist>\n")


def wide(n, out):
    with open(out, "w") as f:
        f.write('<?xml version="1.0"?>\n<plist version="1.0"><dict><key>extra</key><array >')
        f.write("<!--</array>--><true/>" * 2 + "<true/>" * n)
        f.write("</array></dict></plist>\n")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    kind, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if kind in ("deep", "wide"):
        globals()[kind](n, out)
        return
    makers = {"lists": lists, "sockets": sockets, "packages": packages, "modules": modules,
              "traced": traced, "pids": pids, "controls": controls}
    if kind not in makers:
        sys.exit(__doc__)
    recording = makers[kind](n)
    if kind == "controls":
        with open(out, "wb") as f:
            f.write(plistlib.dumps(recording).replace(b"@@", CONTROLS.encode()))
        return
    with open(out, "wb") as f:
        if out.endswith(".bplist"):
            plistlib.dump(recording, f, fmt=plistlib.FMT_BINARY, sort_keys=False)
        else:
            # Without plistlib's indentation, so that more fits in the 64 MiB a file may hold.
            f.write(re.sub(rb"\n\t*", b"", plistlib.dumps(recording, sort_keys=False)))


if __name__ == "__main__":
    main()
