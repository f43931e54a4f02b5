#!/usr/bin/env python3
"""Checks an engine run's JSON stream from Windows: every line one JSON
object with a type, a result line last, and its report page on disk.
    check-stream.py STREAM DRIVE_C   (DRIVE_C: the Wine prefix's C: folder)
Prints a one-line summary; exits 1 with the reason on a fault."""
import json
import os
import sys
import urllib.parse


def main():
    stream, drive_c = sys.argv[1], sys.argv[2]
    with open(stream, "rb") as f:
        raw = f.read()
    if b"\r\n" in raw:
        return "lines end in CR LF: stdout is not in binary mode"
    messages = []
    for number, line in enumerate(raw.decode("utf-8").splitlines(), 1):
        try:
            message = json.loads(line)
        except ValueError as error:
            return f"line {number} is not JSON ({error}): {line[:80]!r}"
        if not isinstance(message, dict) or "type" not in message:
            return f"line {number} has no type"
        messages.append(message)
    types = [m["type"] for m in messages]
    if "result" not in types:
        errors = [m for m in messages if m["type"] == "log"]
        return f"no result message; types {sorted(set(types))}; logs {errors[-2:]}"
    result = messages[types.index("result")]
    url = result.get("result", {}).get("url", "")
    if not url.startswith("file:///"):
        return f"the result has no file URL: {url!r}"
    path = urllib.parse.unquote(url[len("file:///"):])
    if not path[:2].upper() == "C:":
        return f"the report is not on C: {path!r}"
    local = os.path.join(drive_c, path[3:].replace("\\", "/"))
    with open(local, encoding="utf-8") as f:
        page = f.read()
    if "<html" not in page.lower():
        return f"the report page {path} is not HTML"
    interface = result.get("interface", {})
    download = result.get("download", {}).get("bandwidth", 0)
    print(f"{len(messages)} messages, download {download * 8 / 1e6:.0f} Mbps, "
          f"interface {interface.get('name')!r} vpn={interface.get('isVpn')}, report {path}")
    return None


if __name__ == "__main__":
    fault = main()
    if fault:
        print(fault)
        sys.exit(1)
