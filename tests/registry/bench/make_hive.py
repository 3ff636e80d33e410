#!/usr/bin/env python3
"""Writes a valid hive of about the given size in MB: the keys a fresh
profile has, and many other programs' keys and values below Software,
Software\\Classes and the Run key, as a user's hive collects them."""
import json
import random
import sys

target = int(float(sys.argv[2]) * 1024 * 1024) if len(sys.argv) > 2 else 50 * 1024 * 1024
rng = random.Random(7)


def text(s):
    return {"type": "REG_SZ", "data": (s + "\0").encode("utf-16-le").hex()}


def blob(n):
    return {"type": "REG_BINARY", "data": bytes(rng.getrandbits(8) for _ in range(n)).hex()}


def key(values=None, keys=None):
    return {"values": values or {}, "keys": keys or {}}


run = key()
classes = key()
software = key(keys={"Classes": classes,
                     "Microsoft": key(keys={"Windows": key(keys={"CurrentVersion": key(keys={"Run": run})})})})
root = {"keys": {"Software": software}}

size = 0
vendor = 0
while size < target:
    apps = {}
    for a in range(20):
        values = {"InstallPath": text("C:\\Program Files\\Vendor%d\\App%d" % (vendor, a)),
                  "Version": text("%d.%d.%d" % (vendor % 9, a, vendor)),
                  "Settings": blob(96),
                  "Count": {"type": "REG_DWORD", "data": "%08x" % a}}
        apps["App%02d" % a] = key(values, {"Recent": key({"File%d" % i: text("C:\\doc%d.txt" % i) for i in range(4)})})
        size += 1790
    software["keys"]["Vendor%05d" % vendor] = key(keys=apps)
    classes["keys"][".ext%05d" % vendor] = key({"": text("Vendor%d.Document" % vendor)})
    run["values"]["Vendor%05d" % vendor] = text("\"C:\\Vendor%d\\tray.exe\" /background" % vendor)
    size += 300
    vendor += 1

with open(sys.argv[1], "w") as f:
    json.dump(root, f, indent=2)
    f.write("\n")
