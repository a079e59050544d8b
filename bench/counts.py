#!/usr/bin/env python3
"""The server's cost in counts, beside the floors, in one run.

Usage: bench/counts.py SERVER [--deb-server PATH] [--windows-server EXE] [--requests N]

Counts do not move with the load of a shared machine as times do:
  instructions   user-space instructions under callgrind (valgrind), every thread
  system calls   lines of `strace -f`, every thread
each per request as (a run with N requests - a run with the handshake only) / N,
with standard input read from a file. Beside them the floors, built here with cc:
bench/floor.c (-static -O2; a fixed answer to every line) and bench/save_floor.c
(-static -O2; open, flock, write, fsync, close and the fixed answer). A save goes
into an inbox on tmpfs (/dev/shm) that already holds 100 KB of rows, so that
whatever a save reads of the file's end is there to read. Start-up is counted for
the program that the Debian package installs (--deb-server; SERVER without it),
beside floor.c linked dynamically. Peak memory is the server's VmHWM after one
line of 32 MiB less 64 bytes. With --windows-server and Wine, the Windows
program's start (spawn to the initialize answer) is timed against a MinGW build
of floor.c, as the median of interleaved pairs of runs.

Figures only: nothing here passes or fails.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1024 * 1024
MAX_LINE = 32 * MIB


def request(obj) -> bytes:
    return (json.dumps(obj, separators=(",", ":")) + "\n").encode()


HANDSHAKE = request({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                     "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                                "clientInfo": {"name": "bench", "version": "1"}}}) + \
    request({"jsonrpc": "2.0", "method": "notifications/initialized"})


def tools_list(count: int) -> bytes:
    return b"".join(request({"jsonrpc": "2.0", "id": i + 1, "method": "tools/list"}) for i in range(count))


def saves(count: int) -> bytes:
    return b"".join(request({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                             "params": {"name": "append_to_inbox",
                                        "arguments": {"content": f"note {i} for the bench", "title": "Bench"}}})
                    for i in range(count))


class Home:
    """A fresh XDG_DATA_HOME on tmpfs, its inbox holding `prefill` bytes of rows."""

    def __init__(self, prefill: int):
        self.path = tempfile.mkdtemp(prefix="mirrow-counts-", dir="/dev/shm")
        os.mkdir(os.path.join(self.path, "mirrow"), 0o700)
        row = b'{"client_name":"bench","content":"an older note","status":"ok","tool":"appendToInbox"}\n'
        if prefill:
            with open(os.path.join(self.path, "mirrow", "inbox-pending.jsonl"), "wb") as f:
                f.write(row * (prefill // len(row) + 1))

    def __enter__(self):
        return self.path

    def __exit__(self, *_):
        shutil.rmtree(self.path)


def run(command: list[str], lines: bytes, home: str) -> str:
    """Runs `command` with `lines` on standard input (a file); returns its stderr."""
    with tempfile.TemporaryFile() as stdin:
        stdin.write(lines)
        stdin.seek(0)
        done = subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env={"XDG_DATA_HOME": home, "HOME": home, "PATH": os.environ["PATH"]})
    return done.stderr.decode(errors="replace")


def instructions(program: str, lines: bytes, prefill: int) -> int:
    with Home(prefill) as home:
        err = run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program], lines, home)
    for line in err.splitlines():
        if "Collected :" in line:
            return int(line.split()[-1])
    raise RuntimeError("callgrind printed no count:\n" + err)


def system_calls(program: str, lines: bytes, prefill: int) -> int:
    with Home(prefill) as home, tempfile.NamedTemporaryFile("r") as trace:
        run(["strace", "-f", "-qq", "-o", trace.name, program], lines, home)
        # A call another thread interrupts is two lines: count its start only.
        return sum(1 for line in trace if "resumed>" not in line and " +++ " not in line and " --- " not in line)


def per_request(measure, program: str, work: bytes, count: int, prefill: int = 0) -> float:
    return (measure(program, HANDSHAKE + work, prefill) - measure(program, HANDSHAKE, prefill)) / count


def peak_kb(program: str) -> int:
    """VmHWM once the answer to one line of nearly 32 MiB is in."""
    head = b'{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"append_to_inbox","arguments":{"content":"'
    tail = b'"}}}\n'
    line = head + b"a" * (MAX_LINE - 64 - len(head) - len(tail)) + tail
    with Home(0) as home:
        server = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env={"XDG_DATA_HOME": home})
        writer = threading.Thread(target=lambda: (server.stdin.write(HANDSHAKE + line), server.stdin.flush()))
        writer.start()
        answers = 0
        while answers < 2:
            got = server.stdout.readline()
            if not got:
                break
            answers += 1
        writer.join()
        with open(f"/proc/{server.pid}/status") as status:
            peak = next(int(entry.split()[1]) for entry in status if entry.startswith("VmHWM:"))
        server.stdin.close()
        server.wait()
    return peak


def start_seconds(command: list[str], home: str) -> float:
    began = time.perf_counter()
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, XDG_DATA_HOME=home, WINEDEBUG="-all"))
    process.stdin.write(HANDSHAKE)
    process.stdin.flush()
    process.stdout.readline()
    elapsed = time.perf_counter() - began
    process.stdin.close()
    process.wait()
    return elapsed


def wine_start_ratio(server: str, floor: str, pairs: int) -> float:
    with Home(0) as home:
        for warm in (floor, server):
            start_seconds(["wine", warm], home)
        ratios = [start_seconds(["wine", server], home) / start_seconds(["wine", floor], home) for _ in range(pairs)]
    return statistics.median(ratios)


def build(out: str, source: str, *flags: str, compiler: str = "cc") -> str:
    subprocess.run([compiler, "-O2", *flags, "-o", out, os.path.join(HERE, source)], check=True)
    return out


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("server")
    parser.add_argument("--deb-server", help="the program the Debian package installs (default: SERVER)")
    parser.add_argument("--windows-server", help="mirrow-mcp.exe, started under Wine")
    parser.add_argument("--requests", type=int, default=200, help="tools/list requests a run (saves: at most 50)")
    args = parser.parse_args()
    server = os.path.abspath(args.server)
    deb_server = os.path.abspath(args.deb_server or args.server)
    lists, save_count = args.requests, min(args.requests, 50)  # the server admits 100 tool calls a minute
    prefill = 100_000

    with tempfile.TemporaryDirectory() as bin_dir:
        floor = build(os.path.join(bin_dir, "floor"), "floor.c", "-static")
        floor_dynamic = build(os.path.join(bin_dir, "floor-dynamic"), "floor.c")
        save_floor = build(os.path.join(bin_dir, "save-floor"), "save_floor.c", "-static")
        rows = []

        def row(figure, floor_value, server_value, goal, unit=""):
            ratio = f" ({server_value / floor_value:.1f}×)" if floor_value else ""
            rows.append((figure, f"{floor_value:,.0f}{unit}", f"{server_value:,.0f}{unit}{ratio}", goal))
            print(f"  {figure}: floor {floor_value:,.0f}, server {server_value:,.0f}", file=sys.stderr, flush=True)

        work = tools_list(lists)
        row("tools/list, instructions a request", per_request(instructions, floor, work, lists),
            per_request(instructions, server, work, lists), "≤ 2× the floor")
        row("tools/list, system calls a request", per_request(system_calls, floor, work, lists),
            per_request(system_calls, server, work, lists), "2")
        work = saves(save_count)
        row("save into tmpfs, system calls", per_request(system_calls, save_floor, work, save_count, prefill),
            per_request(system_calls, server, work, save_count, prefill), "≤ 12")
        row("save into tmpfs, instructions", per_request(instructions, save_floor, work, save_count, prefill),
            per_request(instructions, server, work, save_count, prefill), "≤ 40,000")
        row("start + initialize, Debian package's build, instructions", instructions(floor_dynamic, HANDSHAKE, 0),
            instructions(deb_server, HANDSHAKE, 0), "≤ 400,000")
        row("peak memory after one 32 MiB line", peak_kb(floor_dynamic) * 1.024, peak_kb(server) * 1.024,
            "≤ 1.25× the floor", " kB")
        if args.windows_server and shutil.which("wine") and shutil.which("x86_64-w64-mingw32-gcc"):
            windows_floor = build(os.path.join(bin_dir, "floor.exe"), "floor.c", "-static",
                                  compiler="x86_64-w64-mingw32-gcc")
            ratio = wine_start_ratio(os.path.abspath(args.windows_server), windows_floor, 30)
            rows.append(("Windows program's start under Wine, median of interleaved pairs", "1×",
                         f"{ratio:.2f}×", "≤ 1.4×"))

    print("| figure | floor | mirrow-mcp | goal |")
    print("|---|---|---|---|")
    for figure in rows:
        print("| " + " | ".join(figure) + " |")


if __name__ == "__main__":
    main()
