#!/usr/bin/env python3
"""API smoke test of the Windows exe running under Wine on loopback.

Usage: api_smoke.py <WINEPREFIX> [timeout-seconds]
The exe must already be starting in that prefix. Checks the ping, a guarded request without a
token, an EICAR upload (JSON and raw), a quarantine intake and restore of a file in the prefix
user's Downloads folder (which puts it on the allow-list), a scan job over that folder, an
exclusion, the audit, the state read, the offline update check, and the Downloads watcher taking
a new EICAR file into the vault by itself.
"""
import base64
import glob
import hashlib
import hmac
import json
import os
import subprocess
import sys
import time
import urllib.error
import urllib.request

EICAR = rb"X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
PORTS = range(17420, 17426)


def call(base, path, body=None, token=None, timeout=30, raw=None):
    data = raw if raw is not None else None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method="POST" if data is not None else "GET")
    if token:
        req.add_header("X-Vardel-Token", token)
    if data is not None:
        req.add_header("Content-Type", "application/octet-stream" if raw is not None else "application/json")
    try:
        with urllib.request.urlopen(req, timeout=timeout) as res:
            return res.status, json.loads(res.read() or b"null")
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"null")


def find_host(deadline):
    while time.time() < deadline:
        for port in PORTS:
            base = f"http://127.0.0.1:{port}"
            try:
                status, reply = call(base, "/api/local/ping", timeout=1)
            except (OSError, ValueError):
                continue
            if status == 200 and reply.get("os") == "windows":
                return base, reply
        time.sleep(0.5)
    raise SystemExit("FAIL: the exe never answered its ping on 17420-17425")


def window_ticket(prefix):
    """A one-time value for the ping, made as a second launch of the same user makes it: with
    the window key from the instance's owner-only file in its data folder."""
    found = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming", "CorvaneVardel",
                                   "instance.json"))
    if len(found) != 1:
        raise SystemExit(f"FAIL: expected one instance file in the prefix, found {found}")
    with open(found[0]) as f:
        key = json.load(f)["windowKey"]
    nonce = os.urandom(16).hex()
    return nonce + hmac.new(key.encode(), nonce.encode(), hashlib.sha256).hexdigest()


def unix_path(prefix, windows_path):
    drive, _, rest = windows_path.partition(":\\")
    if drive.upper() != "C":
        raise SystemExit(f"FAIL: unexpected drive in {windows_path}")
    return os.path.join(prefix, "drive_c", *rest.split("\\"))


def check(condition, what, detail=""):
    if not condition:
        raise SystemExit(f"FAIL: {what} {detail}")
    print(f"ok   {what}")


def main():
    prefix = sys.argv[1]
    if not os.path.isdir(os.path.join(prefix, "drive_c")):
        raise SystemExit(f"usage: api_smoke.py <WINEPREFIX> [timeout-seconds]; {prefix!r} is no Wine prefix")
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 90
    base, ping = find_host(time.time() + limit)
    check("launchToken" not in ping, "a ping without the window's value gets no token", ping)
    check(ping.get("native") is True and ping.get("arch") == "amd64", "ping reports the native Windows host", ping)
    ticket = window_ticket(prefix)
    status, ping = call(base, "/api/local/ping", token=ticket)
    token = ping.get("launchToken", "")
    check(len(token) == 48 and all(c in "0123456789abcdef" for c in token), "a window's ticket gets the token")
    status, ping = call(base, "/api/local/ping", token=ticket)
    check("launchToken" not in ping, "the same ticket a second time gets nothing", ping)

    status, reply = call(base, "/api/local/state")
    check(status == 401 and "error" in reply, "a guarded request without token is refused", (status, reply))

    status, scan = call(base, "/api/local/scan-file",
                        {"filename": "eicar.com", "base64": base64.b64encode(EICAR).decode(), "content": ""}, token)
    check(status == 200 and scan.get("verdict") == "MALICIOUS", "an EICAR upload is scanned MALICIOUS",
          (status, scan.get("verdict"), scan.get("risk_score")))

    status, raw = call(base, "/api/local/scan-upload?name=C%3A%5Cx%5Ceicar%20raw.com", token=token, raw=EICAR)
    check(status == 200 and raw.get("filename") == "eicar raw.com" and raw.get("sha256") == scan.get("sha256"),
          "a raw upload answers like the JSON upload", (status, raw.get("filename")))

    status, audit = call(base, "/api/local/system-audit", token=token)
    check(status == 200 and audit.get("os") == "windows", "the audit answers", status)
    # A host of another prefix on the fixed ports would have been handed the launch instead.
    check(os.path.isdir(unix_path(prefix, audit["dataDir"])), "the answering host is the one in this prefix",
          audit["dataDir"])
    check(audit["hostsPath"].lower().endswith("\\system32\\drivers\\etc\\hosts"), "the hosts file lies under SystemRoot",
          audit["hostsPath"])
    check(isinstance(audit["startupItems"], list) and isinstance(audit["netConnections"], list),
          "the audit lists are arrays")
    # The test script adds this Run entry; reg writes it in the OEM code page.
    wanted = {"name": "Zoë", "source": "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
              "status": "VERIFIED", "target": "C:\\Programme\\Zoë\\sync.exe --quiet"}
    if wanted not in audit["startupItems"]:
        # Wine now and then ends a console tool at its start, unheard; the exe then reports
        # the tool's failure as an empty list. Once more, with what the registry holds.
        print(f"note: the audit came back without the Run entry: {audit['startupItems']}; asking once more")
        print(subprocess.run(["wine", "reg.exe", "query", wanted["source"]], capture_output=True).stdout)
        if os.environ.get("CV_WINE_RETRY_LOG"):
            with open(os.environ["CV_WINE_RETRY_LOG"], "a") as log:
                log.write("api_smoke.py system-audit without the Run entry\n")
        status, audit = call(base, "/api/local/system-audit", token=token)
    check(wanted in audit["startupItems"], "a Run entry beyond ASCII is read unharmed", audit["startupItems"])
    # This very request is an established loopback connection that netstat must list.
    check(audit["establishedCount"] >= 1 and audit["netConnections"], "netstat's established connections are read",
          audit["establishedCount"])
    # This request's two ends are the host's own, told apart from the rest (Wine's netstat
    # lists no listening sockets, so the listener itself is not looked for here).
    port = base.rsplit(":", 1)[1]
    own = [c for c in audit["connections"] if c["own"]]
    check(sum(c["state"] == "ESTABLISHED" and (c["local"].endswith(":" + port) or c["remote"].endswith(":" + port))
              for c in own) >= 2,
          "the host's own connections are marked as its own", own)
    check([(s["kind"], s["location"]) for s in audit["startupSources"]]
          == [("runKey", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
              ("runKey", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run")],
          "the startup panel names the Run keys it read", audit["startupSources"])
    check(audit["dataDir"].endswith("\\AppData\\Roaming\\CorvaneVardel"), "the data folder is in roaming AppData",
          audit["dataDir"])

    # The Downloads watcher is on by default and would take the specimen below by itself: the
    # intake through the route is checked with it off, the watcher's own at the end.
    status, vardel = call(base, "/api/local/vardel/toggle", {"key": "downloads"}, token)
    check(status == 200 and vardel["downloads_watcher_active"] is False, "the Downloads watcher switches off",
          (status, vardel))

    # Quarantine a file from the user's Downloads folder inside the prefix, then restore it.
    downloads = os.path.join(unix_path(prefix, audit["homeDir"]), "Downloads")
    os.makedirs(downloads, exist_ok=True)
    specimen = os.path.join(downloads, "eicar-smoke.com")
    with open(specimen, "wb") as f:
        f.write(EICAR)
    windows_specimen = audit["homeDir"] + "\\Downloads\\eicar-smoke.com"
    intake = {
        "filename": "eicar-smoke.com", "local_path": windows_specimen, "sha256": scan["sha256"],
        "md5": scan["md5"], "risk_score": scan["risk_score"], "verdict": scan["verdict"],
        "matched_rule": "smoke", "size_bytes": len(EICAR)}
    status, vault = call(base, "/api/local/quarantine", intake, token)
    check(status == 200 and isinstance(vault, list) and vault and vault[0]["status"] == "ISOLATED",
          "the file is taken into the vault", (status, vault))
    entry = vault[0]
    check(entry.get("outcome") == "moved" and entry.get("intake") == "moved", "the reply says the file was moved",
          entry)
    check(entry["original_path"] == windows_specimen, "the entry keeps the Windows path", entry["original_path"])
    # Wine unlinks a deleted file when the last handle on it closes, a moment after the reply.
    for _ in range(40):
        if not os.path.exists(specimen):
            break
        time.sleep(0.05)
    check(not os.path.exists(specimen), "the source in Downloads is removed")
    status, again = call(base, "/api/local/quarantine", intake, token)
    check(status == 200 and len(again) == len(vault) and again[0].get("outcome") == "already in the vault",
          "a second intake of the same file makes no second entry", (status, again))
    container = os.path.join(unix_path(prefix, audit["vaultDir"]), entry["id"] + ".cvq")
    with open(container, "rb") as f:
        sealed = f.read()
    check(len(sealed) == 12 + len(EICAR) + 16 and EICAR not in sealed, "the container holds the sealed specimen")

    status, vault = call(base, "/api/local/quarantine/restore", {"id": entry["id"]}, token)
    check(status == 200 and not any(e["id"] == entry["id"] for e in (vault or [])), "the restore empties the entry",
          (status, vault))
    with open(specimen, "rb") as f:
        check(f.read() == EICAR, "the specimen is back in Downloads, byte for byte")
    check(not os.path.exists(container), "the container is gone")
    status, allowed = call(base, "/api/local/allowlist", token=token)
    check(status == 200 and allowed["entries"] and allowed["entries"][0]["sha256"] == scan["sha256"]
          and allowed["entries"][0]["how"] == "restored by the user", "the restored content is on the allow-list",
          allowed)

    # A scan job over Downloads: the restored file is allowed, a second EICAR copy deep down
    # is a finding, and an excluded ending is passed over.
    deep = os.path.join(downloads, "a", "b")
    os.makedirs(deep, exist_ok=True)
    with open(os.path.join(deep, "again.txt"), "wb") as f:
        f.write(EICAR + b" ")
    with open(os.path.join(deep, "skip.iso"), "wb") as f:
        f.write(EICAR)
    status, ex = call(base, "/api/local/exclusions", {"op": "add", "extension": ".iso"}, token)
    check(status == 200 and ex["extensions"] == [".iso"], "an extension is excluded", ex)
    status, job = call(base, "/api/local/scan-jobs", {"paths": [audit["homeDir"] + "\\Downloads"]}, token)
    check(status == 202 and job.get("id"), "a scan job starts", (status, job))
    for _ in range(600):
        status, progress = call(base, "/api/local/scan-jobs/" + job["id"], token=token)
        if progress.get("state") != "running":
            break
        time.sleep(0.1)
    check(progress.get("state") == "done" and progress["findingCount"] == 1
          and progress["findings"][0]["local_path"].endswith("\\a\\b\\again.txt")
          and progress["skipped"]["excluded"] == 1 and progress["skipped"]["allowed"] == 1,
          "the job finds the deep file, passes over the excluded one and the allowed one",
          {k: progress.get(k) for k in ("state", "filesFound", "findingCount", "skipped", "errors")})

    status, state = call(base, "/api/local/state", token=token)
    check(status == 200 and any(r["sha256"] == scan["sha256"] for r in state["scanHistory"]),
          "the state read shows the scan in the history", status)
    check(os.path.exists(os.path.join(unix_path(prefix, audit["dataDir"]), "local_store.json")),
          "the store is written in the data folder")
    check(os.path.exists(os.path.join(unix_path(prefix, audit["dataDir"]), "scan_store.db")),
          "the scan database is in the data folder")

    status, update = call(base, "/api/local/updater/check", {}, token, timeout=30)
    check(status == 200 and update.get("offline") is True, "the update check answers offline", (status, update))

    # The watcher switched on again takes a new EICAR file (not the allowed content) by itself.
    status, vardel = call(base, "/api/local/vardel/toggle", {"key": "downloads"}, token)
    check(status == 200 and vardel["downloads_watcher_active"] is True, "the Downloads watcher switches on",
          (status, vardel))
    watched_folder = audit["homeDir"] + "\\Downloads"
    guard = {}
    for _ in range(1200):
        status, state = call(base, "/api/local/state", token=token)
        guard = state.get("guard", {}) if status == 200 else {}
        if any(f["watching"] and f["path"] == watched_folder for f in guard.get("folders", [])):
            break
        time.sleep(0.1)
    check(any(f["watching"] and f["path"] == watched_folder for f in guard.get("folders", [])),
          "the guard watches Downloads", guard)
    status, before = call(base, "/api/local/events?after=0", token=token)
    check(status == 200 and isinstance(before.get("events"), list), "the events route answers", (status, before))
    arrived = os.path.join(downloads, "arrived.com")
    with open(arrived, "wb") as f:
        f.write(EICAR + b"\r\n")
    taken = None
    for _ in range(1200):
        status, events = call(base, "/api/local/events?after=%d" % before["lastSeq"], token=token)
        taken = next((e for e in events.get("events", []) if e.get("action") == "quarantined"), None)
        if taken is not None and not os.path.exists(arrived):
            break
        time.sleep(0.1)
    check(taken is not None and taken["fileName"] == "arrived.com" and taken["verdict"] == "MALICIOUS",
          "the watcher records taking the new file", taken)
    check(not os.path.exists(arrived), "the new file left Downloads")
    status, vault = call(base, "/api/local/quarantine", token=token)
    check(status == 200 and any(e["id"] == taken["vaultId"] and e.get("taken_by") == "watcher" for e in vault),
          "the vault lists it as taken by the watcher", vault)
    print("smoke test passed")


if __name__ == "__main__":
    main()
