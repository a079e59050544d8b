#!/usr/bin/env python3
"""mirrow-inbox on a large inbox: peak memory of status, list, drain --jsonl and
the start of watch, and how long a save made meanwhile waits.

Usage: bench/inbox_scale.py [build/release [NOTES]]   (the folder with mirrow-mcp
and mirrow-inbox; NOTES, 100,000 unless given, sets the inbox's size)

Writes an inbox of 100,000 notes, 500 MB, into a temporary shared directory;
then, for each command, starts it while a server saves one note after another
and reports the command's peak resident size (from /usr/bin/time, so the
figure is the program's own) and the longest a save waited for its answer.
`watch` runs until stopped: its row covers its start, up to the line saying it
watches, and its peak is read from /proc before it is stopped.
The goals: a peak below 64 MB for each, and every save answered within 1 s.
Figures and the goals met or not; nothing here is a test. Needs about 1.5 GB
of free disk space (the inbox and the archive drain writes).
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import uuid

NOTES = 100_000
NOTE_BYTES = 5_000  # 100,000 rows of about 5 KB: 500 MB
PEAK_GOAL_MB = 64
SAVE_GOAL_S = 1.0


def write_inbox(path: str, notes: int) -> int:
    body = ("lorem ipsum dolor sit amet " * (NOTE_BYTES // 27 + 1))[:NOTE_BYTES]
    with open(path, "w", encoding="utf-8") as inbox:
        for n in range(notes):
            row = {"client_name": "bench", "client_version": "1", "content": f"{n} {body}",
                   "row_id": str(uuid.uuid4()).upper(), "status": "ok", "title": f"Note {n}",
                   "tool": "appendToInbox", "ts": "2026-12-16T09:30:00Z"}
            inbox.write(json.dumps(row, separators=(",", ":"), sort_keys=True) + "\n")
        # On the disk before anything runs: the first save's fsync would
        # otherwise write the whole file out and be timed for it.
        inbox.flush()
        os.fsync(inbox.fileno())
    return os.path.getsize(path)


class Saver(threading.Thread):
    """A server saving one note after another until stopped; the longest wait."""

    def __init__(self, server: str, env: dict):
        super().__init__(daemon=True)
        self.process = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env)
        self.stop = threading.Event()
        self.longest = 0.0
        self.saves = 0
        self.failures = 0
        self.send({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                   "params": {"clientInfo": {"name": "bench", "version": "1"}}})

    def send(self, message: dict) -> dict:
        self.process.stdin.write((json.dumps(message) + "\n").encode())
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def run(self):
        while not self.stop.is_set():
            started = time.monotonic()
            answer = self.send({"jsonrpc": "2.0", "id": self.saves + 1, "method": "tools/call",
                                "params": {"name": "append_to_inbox", "arguments": {"content": "during"}}})
            self.longest = max(self.longest, time.monotonic() - started)
            self.saves += 1
            self.failures += "error" in answer
            # At most 100 calls a minute are admitted: stay below.
            self.stop.wait(0.65)

    def finish(self):
        self.stop.set()
        self.join()
        self.process.stdin.close()
        self.process.wait()


def run_to_end(inbox_binary: str, command: list, env: dict):
    """Runs the command to its end: seconds, peak resident MB, and its exit status."""
    started = time.monotonic()
    run = subprocess.run(["/usr/bin/time", "-f", "%M", inbox_binary, *command], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    seconds = time.monotonic() - started
    return seconds, int(run.stderr.strip().splitlines()[-1]) / 1024, run.returncode


def start_watch(inbox_binary: str, env: dict):
    """Starts watch and stops it (SIGTERM) once it watches: seconds to get
    there, peak resident MB by then, and its exit status."""
    started = time.monotonic()
    watch = subprocess.Popen([inbox_binary, "watch"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
    # Its first line on stderr: "watching ..." once the first look is done,
    # else what went wrong.
    watching = watch.stderr.readline().startswith("mirrow-inbox: watching ")
    seconds = time.monotonic() - started
    peak_kb = 0
    if watching:
        with open(f"/proc/{watch.pid}/status", encoding="ascii") as status:
            peak_kb = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    watch.terminate()
    watch.wait()
    return seconds, peak_kb / 1024, watch.returncode


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    notes = int(sys.argv[2]) if len(sys.argv) > 2 else NOTES
    inbox_binary, server = os.path.join(build, "mirrow-inbox"), os.path.join(build, "mirrow-mcp")
    with tempfile.TemporaryDirectory(prefix="mirrow-bench-") as home:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_DATA_HOME": home, "TZ": "UTC"}
        directory = os.path.join(home, "mirrow")
        os.mkdir(directory, 0o700)
        pending = os.path.join(directory, "inbox-pending.jsonl")
        print(f"{'command':<16} {'inbox MB':>9} {'seconds':>8} {'peak MB':>8} {'saves':>6} {'longest save s':>15}  goals")
        for command in (["status"], ["list"], ["drain", "--jsonl", os.path.join(home, "archive.jsonl")], ["watch"]):
            size = write_inbox(pending, notes)
            saver = Saver(server, env)
            saver.start()
            if command == ["watch"]:
                seconds, peak_mb, status = start_watch(inbox_binary, env)
            else:
                seconds, peak_mb, status = run_to_end(inbox_binary, command, env)
            saver.finish()
            met = peak_mb < PEAK_GOAL_MB and saver.longest < SAVE_GOAL_S and saver.failures == 0 and status == 0
            label = "watch start" if command == ["watch"] else " ".join(command[:2])
            print(f"{label:<16} {size / 1e6:>9.0f} {seconds:>8.1f} {peak_mb:>8.1f} {saver.saves:>6}"
                  f" {saver.longest:>15.3f}  {'met' if met else 'NOT met'}"
                  + (f" ({saver.failures} saves failed)" if saver.failures else "")
                  + ("" if status == 0 else f" (exit {status})"))
            os.remove(pending)


if __name__ == "__main__":
    main()
