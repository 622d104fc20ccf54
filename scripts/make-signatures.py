#!/usr/bin/env python3
"""Writes the code signatures that the sample devices and the tests carry.

Each signature is a SuperBlob as the phone's kernel hands it out: a CodeDirectory (of a chosen
version and hash type, with or without a team), requirements, entitlements and a CMS signature
made with OpenSSL by a throw-away certificate of the signer kind asked for (the store's, the beta
service's, a developer's), an empty CMS slot (ad hoc) or none at all. The result is one property
list, name -> {signature, cdHash, identity, team}, committed beside this script's other output:

    scripts/make-signatures.py tests/fixtures/signatures/signatures.plist
"""
import hashlib
import os
import plistlib
import struct
import subprocess
import sys
import tempfile

SUBJECTS = {
    "appstore": "/C=US/O=Apple Inc./CN=Apple iPhone OS Application Signing",
    "testflight": "/UID=TESTFLIGHT/CN=TestFlight Beta Distribution/OU=TESTFLIGHT/O=Apple Inc./C=US",
    "developer": "/UID=K7Q2XW9HTR/CN=Apple Development: Mara Lindqvist (K7Q2XW9HTR)"
                 "/OU=K7Q2XW9HTR/O=Mara Lindqvist/C=SE",
}
HASHES = {1: (hashlib.sha1, 20), 2: (hashlib.sha256, 32), 3: (hashlib.sha256, 20)}

CS_VALID, CS_ADHOC, CS_HARD, CS_KILL, CS_RESTRICT = 0x1, 0x2, 0x100, 0x200, 0x800
CS_ENFORCEMENT, CS_REQUIRE_LV = 0x1000, 0x2000


def blob(magic, payload):
    return struct.pack(">II", magic, len(payload) + 8) + payload


def super_blob(entries):
    header = 12 + 8 * len(entries)
    index, body = b"", b""
    for slot, data in entries:
        index += struct.pack(">II", slot, header + len(body))
        body += data
    return struct.pack(">III", 0xFADE0CC0, header + len(body), len(entries)) + index + body


def code_directory(identity, team, version, hash_type, flags, special):
    digest, size = HASHES[hash_type]
    code = [digest(("%s page %d" % (identity, i)).encode()).digest()[:size] for i in range(3)]
    fixed = 52 if version >= 0x20200 else 48 if version >= 0x20100 else 44
    ident = identity.encode() + b"\0"
    team_bytes = (team.encode() + b"\0") if team and version >= 0x20200 else b""
    ident_offset = fixed
    team_offset = ident_offset + len(ident) if team_bytes else 0
    hash_offset = ident_offset + len(ident) + len(team_bytes) + size * len(special)
    fields = struct.pack(">IIIIIIIBBBBI", version, flags, hash_offset, ident_offset, len(special),
                         len(code), 3 * 4096, size, hash_type, 0, 12, 0)
    if version >= 0x20100:
        fields += struct.pack(">I", 0)
    if version >= 0x20200:
        fields += struct.pack(">I", team_offset)
    hashes = b"".join(digest(s).digest()[:size] for s in reversed(special)) + b"".join(code)
    return blob(0xFADE0C02, fields + ident + team_bytes + hashes)


def cms(content, kind, workdir):
    key, cert, data, out = (os.path.join(workdir, n) for n in ("k.pem", "c.pem", "d.bin", "s.der"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                    "-subj", SUBJECTS[kind], "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    with open(data, "wb") as f:
        f.write(content)
    subprocess.run(["openssl", "cms", "-sign", "-binary", "-noattr", "-outform", "DER",
                    "-in", data, "-signer", cert, "-inkey", key, "-out", out],
                   check=True, capture_output=True)
    with open(out, "rb") as f:
        return f.read()


def entitlements_blob(entitlements):
    return blob(0xFADE7171, plistlib.dumps(entitlements)) if entitlements else None


def signature(identity, signer, team=None, version=0x20400, hash_type=2, flags=0,
              entitlements=None, workdir=None):
    requirements = blob(0xFADE0C01, struct.pack(">I", 0))
    ents = entitlements_blob(entitlements)
    special = [requirements] + ([b"", b"", b"", ents] if ents else [])
    if signer == "adhoc":
        flags |= CS_ADHOC
    cd = code_directory(identity, team, version, hash_type, flags, special)
    entries = [(0, cd), (2, requirements)] + ([(5, ents)] if ents else [])
    if signer == "adhoc":
        entries.append((0x10000, blob(0xFADE0B01, b"")))
    elif signer != "none":
        entries.append((0x10000, blob(0xFADE0B01, cms(cd, signer, workdir))))
    digest, _ = HASHES[hash_type]
    return {"signature": super_blob(entries), "cdHash": digest(cd).digest()[:20],
            "identity": identity, "team": team or ""}


CATALOGUE = {
    # The system's own programs: ad hoc, vouched for by the trust cache.
    "launchd": dict(identity="com.apple.xpc.launchd", signer="adhoc", version=0x20400,
                    entitlements={"com.apple.private.security.no-sandbox": True}),
    "springboard": dict(identity="com.apple.springboard", signer="adhoc",
                        entitlements={"com.apple.springboard.launchapplications": True,
                                      "keychain-access-groups": ["com.apple.springboard"]}),
    "mediaserverd": dict(identity="com.apple.mediaserverd", signer="adhoc", version=0x20100,
                         hash_type=1),
    "amfid": dict(identity="com.apple.MobileFileIntegrity", signer="adhoc", version=0x20400),
    # Applications from the store, the beta service and a developer.
    "appstore-app": dict(identity="com.example.weather", signer="appstore", team="3XQ8WLM2PA",
                         entitlements={"application-identifier": "3XQ8WLM2PA.com.example.weather",
                                       "com.apple.developer.team-identifier": "3XQ8WLM2PA",
                                       "aps-environment": "production"}),
    "testflight-app": dict(identity="org.example.notes", signer="testflight", team="9HZC4T6VNE",
                           version=0x20200, hash_type=3,
                           entitlements={"beta-reports-active": True,
                                         "application-identifier": "9HZC4T6VNE.org.example.notes"}),
    "developer-app": dict(identity="se.lindqvist.tarnwick", signer="developer", team="K7Q2XW9HTR",
                          version=0x201FF,
                          entitlements={"get-task-allow": True,
                                        "application-identifier": "K7Q2XW9HTR.se.lindqvist.tarnwick"}),
    # Signed by hand, as ldid does: a CodeDirectory and no CMS slot at all.
    "ldid-tool": dict(identity="jailbreakd", signer="none", version=0x20400,
                      entitlements={"platform-application": True,
                                    "com.apple.private.security.no-container": True}),
    "ldid-app": dict(identity="org.coolstar.SileoStore", signer="none",
                     entitlements={"platform-application": True}),
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-signatures.py OUTPUT.plist")
    with tempfile.TemporaryDirectory() as workdir:
        result = {name: signature(workdir=workdir, **recipe) for name, recipe in CATALOGUE.items()}
    with open(sys.argv[1], "wb") as f:
        plistlib.dump(result, f)


if __name__ == "__main__":
    main()
