"""The Windows server under Wine, over real pipes, against the Linux server.

Usage: windows_session.py WINDOWS_EXE LINUX_PROGRAM LOCK_HOLDER_EXE WINE

Checks, each in a fresh data directory: a session (initialize, initialized,
tools/list, tools/call) answered byte for byte as the Linux server answers
it, the date in the saved answer aside, and the row it saved; two servers
saving at once, both rows whole; a save that waits for a lock another
process holds, then lands; and a stderr nobody reads, which never holds an
answer up.
"""
import json
import os
import re
import subprocess
import sys
import threading
import time

from wine_checks import fail, request, run_checks, session, windows_env, windows_path

windows_exe, linux_program, lock_holder, wine = sys.argv[1:5]


def rows(data_home):
    path = os.path.join(data_home, "mirrow", "inbox-pending.jsonl")
    with open(path, "rb") as inbox:
        data = inbox.read()
    if not data.endswith(b"\n"):
        fail("the inbox does not end with a line feed: %r" % data[-80:])
    return [json.loads(line) for line in data.decode().splitlines()]


def without_dates(answer):
    return re.sub(rb"\d{4}-\d{2}-\d{2}", b"DATE", answer)


ROW_ID = re.compile(r"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")
TS = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$")


def check_row(row, content, title):
    expected = {"client_name": "wine-check", "client_version": "1.0", "content": content, "status": "ok",
                "tool": "appendToInbox"}
    if title is not None:
        expected["title"] = title
    for key, value in expected.items():
        if row.get(key) != value:
            fail("row %s is %r, not %r" % (key, row.get(key), value))
    if not ROW_ID.match(row.get("row_id", "")):
        fail("row_id is no upper-case version 4 UUID: %r" % row.get("row_id"))
    if not TS.match(row.get("ts", "")):
        fail("ts is no UTC time stamp: %r" % row.get("ts"))


def same_session_as_linux(work):
    # Non-ASCII text, a title: the bytes must pass through unchanged.
    content, title = "Buy milk\ncaf\u00e9 \u2615 \U0001F4DD", "Errands"
    lines = session(content, title)
    linux_home, windows_home = os.path.join(work, "linux"), os.path.join(work, "windows")
    linux = subprocess.run([linux_program], input=lines, capture_output=True, timeout=60,
                           env=dict(os.environ, XDG_DATA_HOME=linux_home))
    windows = subprocess.run([wine, windows_exe], input=lines, capture_output=True, timeout=120,
                             env=windows_env(windows_home))
    if windows.returncode != 0:
        fail("the Windows server exited with %d: %s" % (windows.returncode, windows.stderr.decode(errors="replace")))
    if b"\r" in windows.stdout:
        fail("the Windows server wrote a carriage return")
    if without_dates(windows.stdout) != without_dates(linux.stdout):
        fail("answers differ:\n--- Linux\n%s\n--- Windows\n%s" % (linux.stdout.decode(), windows.stdout.decode()))
    saved = rows(windows_home)
    if len(saved) != 1:
        fail("expected one row, found %d" % len(saved))
    else:
        check_row(saved[0], content, title)


def two_saves_at_once(work):
    home = os.path.join(work, "together")
    env = windows_env(home)
    # Long notes, so that the two writes have time to meet.
    contents = ["first " + "a" * 90000, "second " + "b" * 90000]
    servers = [subprocess.Popen([wine, windows_exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=env) for _ in contents]
    answers = [None, None]

    def talk(index):
        answers[index] = servers[index].communicate(session(contents[index]), timeout=120)[0]

    talkers = [threading.Thread(target=talk, args=(i,)) for i in range(2)]
    for talker in talkers:
        talker.start()
    for talker in talkers:
        talker.join()
    for answer in answers:
        if b'"isError":true' in answer or answer.count(b"\n") != 3:
            fail("a concurrent save was not answered as saved: %r" % answer[-300:])
    saved = rows(home)
    if sorted(row["content"] for row in saved) != sorted(contents):
        fail("the two rows did not both land whole: %d rows" % len(saved))
    for row, content in zip(sorted(saved, key=lambda r: r["content"]), sorted(contents)):
        check_row(row, content, None)


def save_waits_for_a_held_lock(work):
    home = os.path.join(work, "locked")
    os.makedirs(os.path.join(home, "mirrow"))
    env = windows_env(home)
    inbox = windows_path(os.path.join(home, "mirrow", "inbox-pending.jsonl"))
    holder = subprocess.Popen([wine, lock_holder, inbox], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    if holder.stdout.readline() != b"locked\n":
        fail("the other process could not take the lock")
        holder.kill()
        return
    server = subprocess.Popen([wine, windows_exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env)
    server.stdin.write(session("waited for the lock"))
    server.stdin.flush()
    # The handshake and the list are answered; the save waits for the lock.
    answered = [server.stdout.readline() for _ in range(2)]
    if not all(line.endswith(b"\n") for line in answered):
        fail("the server did not answer the handshake: %r" % answered)
    held_for = 2.0
    released = threading.Timer(held_for, holder.stdin.close)
    started = time.monotonic()
    released.start()
    save = server.stdout.readline()
    waited = time.monotonic() - started
    server.stdin.close()
    server.wait(timeout=60)
    holder.wait(timeout=60)
    if waited < held_for - 0.1:
        fail("the save was answered after %.2f s, before the lock was let go" % waited)
    if b'"isError":true' in save or b"Saved" not in save:
        fail("the save that waited failed: %r" % save)
    saved = rows(home)
    if len(saved) != 1:
        fail("expected one row after the wait, found %d" % len(saved))
    else:
        check_row(saved[0], "waited for the lock", None)


def stderr_nobody_reads_never_stalls(work):
    # Each request logs a line: thousands of them fill a pipe nobody reads
    # many times over, and every answer must still come.
    count = 3000
    lines = session("x").split(b"\n")[:2] + [request(10 + i, "tools/list").encode() for i in range(count)]
    server = subprocess.Popen([wine, windows_exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=windows_env(os.path.join(work, "stalled")))

    def send():
        try:
            server.stdin.write(b"\n".join(lines) + b"\n")
            server.stdin.close()
        except BrokenPipeError:
            pass  # a server ended by the timer; the count below says so

    # Written from a thread of its own while the answers are read here.
    sender = threading.Thread(target=send)
    sender.start()
    # A server that stalls is caught by the timer, which ends it.
    stop = threading.Timer(120, server.kill)
    stop.start()
    answers = 0
    while answers < count + 1 and server.stdout.readline():
        answers += 1
    stop.cancel()
    if answers != count + 1:
        fail("with stderr unread, %d of %d answers came" % (answers, count + 1))
    sender.join()
    server.stderr.close()
    server.wait(timeout=60)


run_checks("", (same_session_as_linux, two_saves_at_once, save_waits_for_a_held_lock,
                stderr_nobody_reads_never_stalls))
