#!/usr/bin/env python3
"""Writes the coverage catalogue (resources/LinuxCoverage.plist) as the tables of
docs/linux-mapping.md, between its "coverage table" marker lines:

    scripts/coverage_table.py          # rewrites the section
    scripts/coverage_table.py --check  # exits 1 when the section differs (a test runs this)
"""
import pathlib
import plistlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CATALOGUE = ROOT / "resources" / "LinuxCoverage.plist"
DOCUMENT = ROOT / "docs" / "linux-mapping.md"
BEGIN = "<!-- coverage table: written by scripts/coverage_table.py -->"
END = "<!-- end of coverage table -->"
PREFIX = "vexmoor.artefact."


def cell(text):
    return text.replace("|", "\\|").replace("\n", " ")


def fact_names(facts):
    return ", ".join("`" + (f[len(PREFIX):] if f.startswith(PREFIX) else f) + "`" for f in facts)


def section(catalogue):
    rows = catalogue["Techniques"]
    counts = {state: sum(1 for r in rows if r["State"] == state)
              for state in ("covered", "partly", "out of reach")}
    lines = [BEGIN, "",
             f"{len(rows)} techniques that can leave a trace on the host: {counts['covered']} covered, "
             f"{counts['partly']} partly covered, {counts['out of reach']} out of reach; "
             f"{len(catalogue['NoHostTrace'])} more leave their trace only in traffic or on other "
             "systems (the second table).", "",
             "| Technique | Name | State | Facts | Evidence | Left out, and why |",
             "|---|---|---|---|---|---|"]
    for r in rows:
        lines.append("| " + " | ".join([r["Id"], cell(r["Name"]), r["State"], fact_names(r["Facts"]) or "—",
                                         cell(r["Evidence"]), cell(r["LeftOut"])]) + " |")
    lines += ["", "| Technique | Name | Why no trace on the host |", "|---|---|---|"]
    for r in catalogue["NoHostTrace"]:
        lines.append(f"| {r['Id']} | {cell(r['Name'])} | {cell(r['Why'])} |")
    lines += ["", END]
    return "\n".join(lines)


def main():
    with open(CATALOGUE, "rb") as f:
        catalogue = plistlib.load(f)
    text = DOCUMENT.read_text()
    start, stop = text.find(BEGIN), text.find(END)
    if start < 0 or stop < start:
        sys.exit(f"{DOCUMENT}: the coverage table's marker lines are missing")
    written = text[:start] + section(catalogue) + text[stop + len(END):]
    if "--check" in sys.argv[1:]:
        if written != text:
            sys.exit(f"{DOCUMENT} differs from {CATALOGUE}: run scripts/coverage_table.py")
        return
    DOCUMENT.write_text(written)


if __name__ == "__main__":
    main()
