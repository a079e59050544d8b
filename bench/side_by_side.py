#!/usr/bin/env python3
"""Side-by-side measurement of stdio MCP servers that offer append_to_inbox.

Usage: side_by_side.py NAME=CMD [NAME=CMD ...] [--runs K] [--json | --markdown]
Each CMD is a shell command that starts one server. Every server gets its own
fresh XDG_DATA_HOME with a mirrow/ directory. Figures, per server:
  start_ms      spawn -> initialize answer read (median of K runs, the
                servers started in turn)
  list_per_s    pipelined tools/list answers per second (N=20000)
  call_ms       one append_to_inbox round trip, sequential (median of 200)
  big_ms        one append of 100,000 flag emoji (median of 5)
  rss_kb        peak resident memory (VmHWM) after all of the above
  fsync_ms      the machine's floor: open+write+fsync+close of one line
--markdown prints CONTRIBUTING.md's table and its goals; it expects the servers
named floor, peer-ts and mirrow-mcp, and adds rows for those it is given of
static (the statically linked server), npm-node (the npm package's Node.js
launcher, what runs where install scripts are disabled) and npx (`npx
mirrow-mcp` in a prefix where the package is installed).
"""
import json, os, shutil, statistics, subprocess, sys, tempfile, time

INIT = {"jsonrpc": "2.0", "id": 1, "method": "initialize",
        "params": {"protocolVersion": "2024-11-05", "capabilities": {},
                   "clientInfo": {"name": "bench", "version": "1"}}}
INITED = {"jsonrpc": "2.0", "method": "notifications/initialized"}


def line(obj):
    return (json.dumps(obj, ensure_ascii=False) + "\n").encode()


class Server:
    def __init__(self, cmd):
        self.home = tempfile.mkdtemp(prefix="mcpbench-")
        os.makedirs(os.path.join(self.home, "mirrow"))
        env = dict(os.environ, XDG_DATA_HOME=self.home)
        self.t0 = time.perf_counter()
        self.p = subprocess.Popen("exec " + cmd, shell=True, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=env)

    def send(self, data):
        self.p.stdin.write(data)
        self.p.stdin.flush()

    def recv(self):
        return self.p.stdout.readline()

    def handshake(self):
        self.send(line(INIT) + line(INITED))
        self.recv()
        return time.perf_counter() - self.t0

    def rss_kb(self):
        try:
            with open(f"/proc/{self.p.pid}/status") as f:
                for l in f:
                    if l.startswith("VmHWM:"):
                        return int(l.split()[1])
        except OSError:
            pass
        return None

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=30)
        shutil.rmtree(self.home, ignore_errors=True)


def call(i, content, title=None):
    args = {"content": content}
    if title:
        args["title"] = title
    return line({"jsonrpc": "2.0", "id": i, "method": "tools/call",
                 "params": {"name": "append_to_inbox", "arguments": args}})


def start_ups(servers, runs):
    """Median start-up of each server, the servers taken in turn run after
    run, so that a change in the machine's load weighs on all alike."""
    starts = {name: [] for name, _ in servers}
    for _ in range(runs):
        for name, cmd in servers:
            s = Server(cmd)
            starts[name].append(s.handshake())
            s.close()
    return {name: round(statistics.median(t) * 1e3, 2) for name, t in starts.items()}


def measure(cmd):
    s = Server(cmd)
    s.handshake()
    n = 20000
    req = b"".join(line({"jsonrpc": "2.0", "id": i, "method": "tools/list"})
                   for i in range(2, n + 2))
    t = time.perf_counter()
    import threading
    w = threading.Thread(target=s.send, args=(req,))
    w.start()
    for _ in range(n):
        s.recv()
    w.join()
    list_per_s = n / (time.perf_counter() - t)
    calls = []
    for i in range(200):
        t = time.perf_counter()
        s.send(call(100000 + i, f"note {i} a/b \u00e9", "T"))
        s.recv()
        calls.append(time.perf_counter() - t)
    # the server's own 100/min limit may refuse after 100; both answer fast
    big = []
    s.close()
    for i in range(5):
        b = Server(cmd)
        b.handshake()
        t = time.perf_counter()
        b.send(call(9, "\U0001F1EB\U0001F1F7" * 100000))
        b.recv()
        big.append(time.perf_counter() - t)
        rss = b.rss_kb()
        b.close()
    return {
        "list_per_s": round(list_per_s),
        "call_ms": round(statistics.median(calls[:100]) * 1e3, 3),
        "big_ms": round(statistics.median(big) * 1e3, 2),
        "rss_kb": rss,
    }


def fsync_floor():
    d = tempfile.mkdtemp(prefix="fsync-")
    p = os.path.join(d, "f")
    ts = []
    for i in range(100):
        t = time.perf_counter()
        fd = os.open(p, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
        os.write(fd, b'{"content":"note"}\n')
        os.fsync(fd)
        os.close(fd)
        ts.append(time.perf_counter() - t)
    shutil.rmtree(d)
    return round(statistics.median(ts) * 1e3, 3)


def markdown(out):
    floor, sdk, ours = out["floor"], out["peer-ts"], out["mirrow-mcp"]
    rows = [("floor", floor), ("TypeScript SDK server", sdk), ("mirrow-mcp", ours)]
    optional = [("static", "mirrow-mcp, static"), ("npm-node", "mirrow-mcp through the npm package's Node.js launcher"),
                ("npx", "`npx mirrow-mcp`, package installed")]
    rows += [(title, out[key]) for key, title in optional if key in out]
    print("| | start-up to the initialize answer | `tools/list` answers per second "
          "| one save, round trip | a 100,000-emoji save | peak memory |")
    print("|---|---|---|---|---|---|")
    for name, r in rows:
        print(f"| {name} | {r['start_ms']:.2f} ms | {r['list_per_s']:,} | {r['call_ms']:.3f} ms "
              f"| {r['big_ms']:.2f} ms | {r['rss_kb']:,} KB |")
    print()
    print(f"The machine's own open + write + fsync of one line took {out['fsync_ms']} ms in that run.")
    print()
    save_limit = floor["call_ms"] + out["fsync_ms"] + 0.1
    big_ours, big_sdk = ours["big_ms"] - floor["big_ms"], sdk["big_ms"] - floor["big_ms"]
    goals = [
        ("start-up ≤ 1.5× the floor", ours["start_ms"] / floor["start_ms"] <= 1.5,
         f"{ours['start_ms'] / floor['start_ms']:.2f}×"),
        ("`tools/list` ≥ 25× the SDK server", ours["list_per_s"] / sdk["list_per_s"] >= 25,
         f"{ours['list_per_s'] / sdk['list_per_s']:.1f}×"),
        ("a save ≤ the floor's round trip + one open/write/fsync + 0.1 ms", ours["call_ms"] <= save_limit,
         f"{ours['call_ms']:.3f} ms against {save_limit:.3f} ms"),
        ("a 100,000-emoji save, beyond the floor, ≤ 0.25× the SDK server's", big_ours <= 0.25 * big_sdk,
         f"{big_ours:.2f} ms against {0.25 * big_sdk:.2f} ms"),
        ("peak memory ≤ 3× the floor", ours["rss_kb"] <= 3 * floor["rss_kb"],
         f"{ours['rss_kb'] / floor['rss_kb']:.2f}×"),
    ]
    if "static" in out:
        static = out["static"]
        goals.append(("static start-up ≤ 1.0× the floor", static["start_ms"] <= floor["start_ms"],
                      f"{static['start_ms'] / floor['start_ms']:.2f}×"))
        for key, label in [("start_ms", "start-up"), ("call_ms", "a save"), ("big_ms", "a 100,000-emoji save"),
                           ("rss_kb", "peak memory")]:
            goals.append((f"static {label} against the shared build", True,
                          f"{static[key] / ours[key]:.2f}× (lower is better)"))
        goals.append(("static `tools/list` against the shared build", True,
                      f"{static['list_per_s'] / ours['list_per_s']:.2f}× (higher is better)"))
    print("| goal | this run |")
    print("|---|---|")
    for goal, met, figure in goals:
        print(f"| {goal} | {figure}{'' if met else ': not met here'} |")


def main():
    runs, form, servers = 10, "text", []
    args = sys.argv[1:]
    while args:
        a = args.pop(0)
        if a == "--runs":
            runs = int(args.pop(0))
        elif a in ("--json", "--markdown"):
            form = a[2:]
        else:
            name, _, cmd = a.partition("=")
            servers.append((name, cmd))
    out = {"fsync_ms": fsync_floor()}
    starts = start_ups(servers, runs)
    for name, cmd in servers:
        out[name] = {"start_ms": starts[name], **measure(cmd)}
    if form == "json":
        print(json.dumps(out))
    elif form == "markdown":
        markdown(out)
    else:
        print(f"fsync floor: {out['fsync_ms']} ms")
        keys = ["start_ms", "list_per_s", "call_ms", "big_ms", "rss_kb"]
        print("server".ljust(12) + "".join(k.rjust(12) for k in keys))
        for name, _ in servers:
            print(name.ljust(12) + "".join(str(out[name][k]).rjust(12) for k in keys))


if __name__ == "__main__":
    main()
