"""What the Wine checks of scripts/test-windows share: failures, reported as
they happen and counted; paths as a Windows program names them; the session
that saves one note; and the run of a script's checks."""
import json
import os
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)
    print("test-windows: FAIL: " + message, file=sys.stderr)


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True, text=True).stdout.strip()


def windows_env(data_home):
    """The environment with XDG_DATA_HOME at `data_home`, as Windows names it."""
    return dict(os.environ, XDG_DATA_HOME=windows_path(data_home))


def request(id_, method, params=None):
    message = {"jsonrpc": "2.0", "method": method}
    if id_ is not None:
        message["id"] = id_
    if params is not None:
        message["params"] = params
    return json.dumps(message, separators=(",", ":"), ensure_ascii=False)


def session(content, title=None):
    """initialize, initialized, tools/list and a save of `content`, as bytes."""
    arguments = {"content": content}
    if title is not None:
        arguments["title"] = title
    lines = [
        request(1, "initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                  "clientInfo": {"name": "wine-check", "version": "1.0"}}),
        request(None, "notifications/initialized"),
        request(2, "tools/list"),
        request(3, "tools/call", {"name": "append_to_inbox", "arguments": arguments}),
    ]
    return ("\n".join(lines) + "\n").encode()


def run_checks(label, checks):
    """Runs the checks, each given one scratch directory for the files it makes, then exits 1 when any failed."""
    with tempfile.TemporaryDirectory(prefix="mirrow-wine-") as work:
        for check in checks:
            print("test-windows: " + label + check.__name__.replace("_", " "), file=sys.stderr)
            check(work)
    sys.exit(1 if failures else 0)
