#!/usr/bin/env python3
"""The table of bench/intrusion_side_by_side.sh, from the folder it fills: which tool reported each
planting, the totals of each set, each tool's time, which tool reported a look-alike, and the
report lines that name no planting.

Usage: intrusion_table.py FOLDER "TOOL ..." COVERAGE_CATALOGUE
FOLDER holds reports/TOOL and reports/TOOL.ms for each tool, marks.tsv, lookalikes.tsv and
techniques.tsv (planting, tab, pattern or technique id), e2e.txt and map.txt (the plantings of
each set, one a line) and folder.txt (the planting's folder, whose overlays' storage it holds).
"""
import json, os, plistlib, re, sys

plant = sys.argv[1]
tools = [t for t in ["tarnwick", "chkrootkit", "rkhunter", "unhide", "debsums", "lynis"]
         if t in sys.argv[2].split()]
auditors = [t for t in tools if t != "tarnwick"]

def lines(name):
    return open(f"{plant}/{name}", errors="replace").read().splitlines()

def pairs(name):
    result = {}
    for line in lines(name):
        key, pattern = line.split("\t", 1)
        result.setdefault(key, []).append(pattern)
    return result

times = {t: int(open(f"{plant}/reports/{t}.ms").read()) for t in tools}
reports = {}
if "tarnwick" in tools:
    facts = json.loads(open(f"{plant}/reports/tarnwick").read())["facts"]
    # A failed fact's identifier and details; a mount the planting made over a file is no finding.
    reports["tarnwick"] = [text for f in facts if not f["fact"] and "notApplicable" not in f
                           and f["identifier"] != "vexmoor.artefact.coveringmount"
                           for text in [f["identifier"]] + f.get("details", [])]
for tool in set(auditors) - {"lynis"}:
    reports[tool] = [l for l in lines(f"reports/{tool}") if l.strip()]
if "lynis" in tools:
    # Its findings are the warnings and suggestions of its report; its screen lists every test.
    reports["lynis"] = [l for l in lines("reports/lynis.dat")
                        if os.path.exists(f"{plant}/reports/lynis.dat")
                        and l.startswith(("warning[]=", "suggestion[]="))]
# The overlays keep their files in the planting's folder below /tmp, where a tool that walks
# /tmp finds copies of what lies in folders it never walks: those lines are the planting's own.
storage = tuple(f"{lines('folder.txt')[0]}/{kind}_" for kind in ("upper", "work"))
reports = {tool: [l for l in found if not any(s in l for s in storage)]
           for tool, found in reports.items()}
marks = pairs("marks.tsv")
lookalikes = pairs("lookalikes.tsv")
techniques = {trace: ids[0] for trace, ids in pairs("techniques.tsv").items()}
with open(sys.argv[3], "rb") as catalogue:
    states = {row["Id"]: row["State"] for row in plistlib.load(catalogue)["Techniques"]}
# A line that is a path and nothing else comes from a list of every hidden or odd file found,
# which names the planting among the host's own without saying what is wrong with it.
bare_path = re.compile(r"^\s*/\S*\s*$")

def reported(tool, patterns):
    hits = [l for l in reports[tool] if any(re.search(p, l) for p in patterns)]
    if not hits:
        return "-"
    return "list" if all(bare_path.match(l) for l in hits) else "yes"

width = 30
header = f"{'planting':{width}}" + "".join(f"{t:>11}" for t in tools)

def catalogue(trace):
    # What the coverage catalogue says of the technique a planting stands for.
    if trace not in techniques:
        return ""
    return f"  {techniques[trace]} {states.get(techniques[trace], 'no host trace')}"

print("yes: named with a finding; list: only in a list of hidden or odd files; n/a: no mark")
for title, traces in (("End-to-end test's set", lines("e2e.txt")),
                      ("ATT&CK map set", lines("map.txt"))):
    marked = [t for t in traces if t in marks]
    print(f"\n{title} ({len(marked)} plantings with a mark of {len(traces)})\n{header}"
          + ("  catalogue" if any(t in techniques for t in traces) else ""))
    found = {t: set() for t in tools}
    named = {t: set() for t in tools}
    for trace in traces:
        row = [reported(tool, marks[trace]) if trace in marks else "n/a" for tool in tools]
        for tool, r in zip(tools, row):
            if r in ("yes", "list"):
                found[tool].add(trace)
            if r == "yes":
                named[tool].add(trace)
        print(f"{trace:{width}}" + "".join(f"{r:>11}" for r in row) + catalogue(trace))
    print(f"{'found':{width}}" + "".join(f"{len(found[t]):>11}" for t in tools))
    print(f"{'  of them named with a finding':{width}}" + "".join(f"{len(named[t]):>11}" for t in tools))
    together = set().union(set(), *(found[t] for t in auditors))
    mine = found.get("tarnwick", set())
    print(f"  the auditors together: {len(together)} of {len(marked)}; with Tarnwick: "
          f"{len(together | mine)}; found by an auditor but not by Tarnwick: "
          f"{', '.join(sorted(together - mine)) or 'none'}")
    missed = [t for t in marked if t not in mine and states.get(techniques.get(t)) == "covered"]
    if "tarnwick" in tools and missed:
        print(f"  missed by Tarnwick where the catalogue says covered: {', '.join(missed)}")

print(f"\n{'time (ms)':{width}}" + "".join(
    f"{times[t]:>11}" if times[t] >= 0 else f"{'>' + str(-times[t]):>11}" for t in tools))

print(f"\nLook-alikes ({len(lookalikes)}): a tool that reported one")
print(header)
false = {t: 0 for t in tools}
for trace, patterns in lookalikes.items():
    row = [reported(tool, patterns) for tool in tools]
    for tool, r in zip(tools, row):
        false[tool] += r != "-"
    print(f"{trace:{width}}" + "".join(f"{'FIRED' if r != '-' else '-':>11}" for r in row))
print(f"{'false positives':{width}}" + "".join(f"{false[t]:>11}" for t in tools))
for trace, patterns in lookalikes.items():
    for tool in tools:
        for line in reports[tool]:
            if any(re.search(p, line) for p in patterns):
                print(f"  {tool} on {trace}: {line[:160]}")

every = [p for ps in list(marks.values()) + list(lookalikes.values()) for p in ps]
print("\nReport lines that name no planting (the host's own, or noise):")
for tool in tools:
    others = [l for l in reports[tool] if not any(re.search(p, l) for p in every)]
    print(f"  {tool}: {len(others)}")
    for line in others[:int(os.environ.get("SIDE_BY_SIDE_OTHER_LINES", "8"))]:
        print(f"    {line[:150]}")
