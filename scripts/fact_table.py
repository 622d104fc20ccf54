#!/usr/bin/env python3
"""Writes the fact catalogue (resources/FactCatalogue.plist) as the facts table of
docs/linux-mapping.md, between its "fact table" marker lines, with the techniques that the
coverage catalogue (resources/LinuxCoverage.plist) maps to each fact:

    scripts/fact_table.py                     # rewrites the section
    scripts/fact_table.py --check             # exits 1 when the section differs, or a fact's
                                              # row elsewhere in the document names another
                                              # usage or order number (a test runs this)
    scripts/fact_table.py --registered BINARY # exits 1 unless the facts BINARY registers on every
                                              # sample device and on the live host are the
                                              # catalogue's (a test runs this)
"""
import json
import pathlib
import plistlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CATALOGUE = ROOT / "resources" / "FactCatalogue.plist"
COVERAGE = ROOT / "resources" / "LinuxCoverage.plist"
DEVICES = ROOT / "devices"
DOCUMENT = ROOT / "docs" / "linux-mapping.md"
BEGIN = "<!-- fact table: written by scripts/fact_table.py -->"
END = "<!-- end of fact table -->"
PREFIX = "vexmoor.artefact."


def load(path):
    with open(path, "rb") as f:
        return plistlib.load(f)


def cell(text):
    return text.replace("|", "\\|").replace("\n", " ")


def short(identifier):
    return identifier[len(PREFIX):] if identifier.startswith(PREFIX) else identifier


def entry_of(facts, identifier):
    """The fact's own entry, else its family's: the longest identifier ending in "." that
    begins it."""
    for fact in facts:
        if fact["Identifier"] == identifier:
            return fact
    families = [f for f in facts if f["Identifier"].endswith(".") and identifier.startswith(f["Identifier"])]
    return max(families, key=lambda f: len(f["Identifier"]), default=None)


def techniques_of(coverage, identifier):
    ids = []
    for row in coverage["Techniques"]:
        for named in row["Facts"]:
            if named == identifier or (named.endswith("*") and identifier.startswith(named[:-1])):
                ids.append(row["Id"])
                break
    return ids


def order_text(fact):
    last = fact.get("LastOrder")
    return f"{fact['Order']}–{last}" if last is not None else str(fact["Order"])


def section(facts, coverage):
    linux_only = sum(1 for f in facts if f.get("Profiles") == ["linux"])
    lines = [BEGIN, "",
             f"{len(facts)} facts and families of facts ({linux_only} of the Linux host only); a "
             "family (an identifier ending in `.`) stands for every fact whose identifier begins so.", "",
             "| Fact | Usage | Order | Profiles | Reads on Linux | Leaves out | Techniques |",
             "|---|---|---|---|---|---|---|"]
    for f in facts:
        reads = f.get("Reads")
        lines.append("| " + " | ".join([
            "`" + short(f["Identifier"]) + "`", ", ".join(f["Usage"]), order_text(f),
            ", ".join(f.get("Profiles", ["every"])),
            cell(reads) if reads else "does not apply (the fact says why)",
            cell(f.get("LeavesOut", "—")),
            ", ".join(techniques_of(coverage, f["Identifier"])) or "—"]) + " |")
    lines += ["", END]
    return "\n".join(lines)


# A fact's row in the document's prose tables: | "Title" (`name`, usage, 604, Linux only) |
PROSE_ROW = re.compile(r'^\| "[^"]+" \(`([A-Za-z.]+)`, (jailbreak|anomaly)([^)]*)\)', re.M)


def prose_disagreements(facts, text):
    """What the prose rows say against the catalogue; every fact of the Linux host only has one."""
    found = []
    named = set()
    for name, usage, rest in PROSE_ROW.findall(text):
        fact = entry_of(facts, PREFIX + name)
        if fact is None:
            found.append(f"`{name}`: a row of its own but not catalogued")
            continue
        named.add(fact["Identifier"])
        if usage not in fact["Usage"]:
            found.append(f"`{name}`: the row says {usage}, the catalogue {fact['Usage']}")
        for order in re.findall(r"\b\d{3}\b", rest):
            if int(order) != fact["Order"]:
                found.append(f"`{name}`: the row says order {order}, the catalogue {order_text(fact)}")
        if "Linux only" in rest and fact.get("Profiles") != ["linux"]:
            found.append(f"`{name}`: the row says Linux only, the catalogue {fact.get('Profiles', 'every')}")
    for fact in facts:
        if fact.get("Profiles") == ["linux"] and fact["Identifier"] not in named:
            found.append(f"`{short(fact['Identifier'])}`: a fact of the Linux host without a row that says when it fails")
    return found


def registered_rows(binary, device):
    command = [binary, "facts", "--json", "--log", "/dev/null"]
    if device:
        command += ["--device", str(device)]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode > 1:
        sys.exit(f"{' '.join(command)} failed ({run.returncode}): {run.stderr[:300]}")
    return json.loads(run.stdout)["facts"]


def disagreements(facts, rows, profile):
    """What the rows a device registers say against the catalogue."""
    found = []
    matched = set()
    for row in rows:
        identifier, usage, order = row["identifier"], row["usageName"], row["orderNr"]
        fact = entry_of(facts, identifier)
        if fact is None:
            found.append(f"{identifier}: registered but not catalogued")
            continue
        matched.add(fact["Identifier"])
        last = fact.get("LastOrder", fact["Order"])
        if usage not in fact["Usage"]:
            found.append(f"{identifier}: registered for {usage}, catalogued for {fact['Usage']}")
        if not fact["Order"] <= order <= last:
            found.append(f"{identifier}: order {order}, catalogued {order_text(fact)}")
        if profile not in fact.get("Profiles", [profile]):
            found.append(f"{identifier}: registered on a {profile} device, catalogued for {fact['Profiles']}")
        if profile == "linux" and ("notApplicable" in row) != ("Reads" not in fact):
            found.append(f"{identifier}: applies on Linux and the catalogue says otherwise, or the other way")
    for fact in facts:
        if profile in fact.get("Profiles", [profile]) and fact["Identifier"] not in matched:
            found.append(f"{fact['Identifier']}: catalogued for {profile} but not registered")
    return found


def check_registered(binary, facts):
    devices = [(d, load(d).get("profile", "phone")) for d in sorted(DEVICES.glob("*.plist"))]
    devices.append((None, "linux"))  # the live host
    failed = False
    for device, profile in devices:
        for line in disagreements(facts, registered_rows(binary, device), profile):
            print(f"{device.name if device else 'the live host'}: {line}")
            failed = True
    if failed:
        sys.exit(f"the facts registered differ from {CATALOGUE}")


def main():
    facts = load(CATALOGUE)["Facts"]
    if "--registered" in sys.argv[1:]:
        check_registered(sys.argv[sys.argv.index("--registered") + 1], facts)
        return
    text = DOCUMENT.read_text()
    start, stop = text.find(BEGIN), text.find(END)
    if start < 0 or stop < start:
        sys.exit(f"{DOCUMENT}: the fact table's marker lines are missing")
    written = text[:start] + section(facts, load(COVERAGE)) + text[stop + len(END):]
    if "--check" in sys.argv[1:]:
        if written != text:
            sys.exit(f"{DOCUMENT} differs from {CATALOGUE}: run scripts/fact_table.py")
        problems = prose_disagreements(facts, text)
        for line in problems:
            print(f"{DOCUMENT.name}: {line}")
        if problems:
            sys.exit(f"{DOCUMENT} names facts otherwise than {CATALOGUE}")
        return
    DOCUMENT.write_text(written)


if __name__ == "__main__":
    main()
