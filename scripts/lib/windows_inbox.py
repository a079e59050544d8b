"""mirrow-inbox.exe under Wine, on notes the Windows server saved.

Usage: windows_inbox.py SERVER_EXE INBOX_EXE LINUX_INBOX WINE

In a fresh data directory (XDG_DATA_HOME, as a Windows path): two notes
saved through the Windows server, then `list` shows both, `status` says
where a host's server saves without that variable, `show` prints one, `rm`
takes the other out, `drain --to` writes the note's Markdown file byte for
byte as the Linux mirrow-inbox writes it from the same inbox, and `watch`
prints a note saved while it runs; `autodrain on` prints the follower's
command. Neither it nor the help texts of both programs name anything that
only Linux has.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import threading

from wine_checks import fail, run_checks, session, windows_env, windows_path

server_exe, inbox_exe, linux_inbox, wine = sys.argv[1:5]


def save(env, content, title=None):
    answer = subprocess.run([wine, server_exe], input=session(content, title), capture_output=True, timeout=120,
                            env=env).stdout
    if b"Saved" not in answer:
        fail("the Windows server did not save %r: %r" % (content, answer[-300:]))


def inbox(env, *arguments, expect=0):
    done = subprocess.run([wine, inbox_exe, *arguments], capture_output=True, timeout=120, env=env)
    if done.returncode != expect:
        fail("mirrow-inbox %s exited with %d, not %d: %s" % (" ".join(arguments), done.returncode, expect,
                                                            done.stderr.decode(errors="replace")))
    if b"\r" in done.stdout or b"\x1b" in done.stdout:
        fail("mirrow-inbox %s wrote a carriage return or a colour escape into a pipe" % " ".join(arguments))
    return done.stdout.decode()


def pending_ids(env):
    return [line.split("\t")[0] for line in inbox(env, "list").splitlines()]


def list_show_rm_drain(work):
    home = os.path.join(work, "data")
    env = windows_env(home)
    kept, removed = "Buy milk\ncaf\u00e9 \u2615 \U0001F4DD", "to be removed"
    save(env, kept, "Errands")
    save(env, removed)
    ids = pending_ids(env)
    if len(ids) != 2:
        fail("list shows %d notes, not 2: %r" % (len(ids), ids))
        return
    # Hosts give the server no XDG_DATA_HOME: status says where it then saves.
    if "%LOCALAPPDATA%\\mirrow" not in inbox(env, "status"):
        fail("status does not say that a host's server saves in %LOCALAPPDATA%\\mirrow without XDG_DATA_HOME")
    shown = inbox(env, "show", ids[0])
    if kept not in shown:
        fail("show does not print the note: %r" % shown)
    inbox(env, "rm", ids[1])
    if pending_ids(env) != ids[:1]:
        fail("rm did not take out the one note: %r" % pending_ids(env))

    # The Linux mirrow-inbox drains a copy of the same inbox: the files must match.
    linux_home = os.path.join(work, "linux")
    os.makedirs(os.path.join(linux_home, "mirrow"), mode=0o700)
    shutil.copyfile(os.path.join(home, "mirrow", "inbox-pending.jsonl"),
                    os.path.join(linux_home, "mirrow", "inbox-pending.jsonl"))
    notes, linux_notes = os.path.join(work, "notes"), os.path.join(work, "linux-notes")
    inbox(env, "drain", "--to", windows_path(notes))
    subprocess.run([linux_inbox, "drain", "--to", linux_notes], check=True, capture_output=True,
                   env=dict(os.environ, XDG_DATA_HOME=linux_home))
    names = sorted(os.listdir(notes)) if os.path.isdir(notes) else []
    if names != sorted(os.listdir(linux_notes)):
        fail("the drained files are %r, not %r" % (names, sorted(os.listdir(linux_notes))))
    for name in names:
        with open(os.path.join(notes, name), "rb") as windows, open(os.path.join(linux_notes, name), "rb") as linux:
            if windows.read() != linux.read():
                fail("%s differs from the Linux drain's" % name)
    if pending_ids(env):
        fail("the drain left notes pending")


def watch_sees_a_new_note(work):
    home = os.path.join(work, "watched")
    env = windows_env(home)
    save(env, "already there")
    watcher = subprocess.Popen([wine, inbox_exe, "watch", "--json"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    stop = threading.Timer(120, watcher.kill)
    stop.start()
    try:
        # It says so once its watch is in place.
        if b"watching" not in watcher.stderr.readline():
            fail("watch did not start")
            return
        save(env, "saved while watched")
        line = watcher.stdout.readline()
        if not line or json.loads(line).get("content") != "saved while watched":
            fail("watch did not print the new note: %r" % line)
    finally:
        stop.cancel()
        watcher.kill()
        watcher.wait()


def autodrain_on_prints_the_follower(work):
    home = os.path.join(work, "autodrained")
    env = windows_env(home)
    inbox(env, "init")
    done = subprocess.run([wine, inbox_exe, "autodrain", "on", "--to", "C:\\my notes"], capture_output=True,
                          timeout=120, env=env)
    said = done.stderr.decode(errors="replace")
    if done.returncode != 1 or 'mirrow-inbox drain --follow --to "C:\\my notes"' not in said:
        fail("autodrain on did not print the follower and exit 1: %d %r" % (done.returncode, said))
    for found in LINUX_WORDS.finditer(said):
        fail("autodrain on says %r, which Windows has not" % found.group())
    if ".service" in said:
        fail("autodrain on names a systemd unit: %r" % said)


def a_console_shows_every_letter(work):
    """On a console (Wine makes one of the terminal that script(1) gives), both streams show the text as
    written: the bytes of UTF-8 in the console's code page would show "été" as "├⌐t├⌐"."""
    home = os.path.join(work, "日本 été")
    env = dict(windows_env(home), TERM="xterm")
    inbox(env, "init")
    for arguments, shows in [(["status"], windows_path(home) + "\\mirrow"),
                             (["show", "été 日本"], "no pending note has a row id beginning with été 日本 ")]:
        command = " ".join(shlex.quote(word) for word in [wine, inbox_exe, *arguments])
        # Wine's console host writes to the terminal on its own, and now and
        # then script(1) closes the terminal before it has written anything:
        # a screen left empty is run again (text in the wrong letters is not).
        for _ in range(3):
            done = subprocess.run(["script", "-qec", command, "/dev/null"], stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=120, env=env)
            shown = done.stdout.decode(errors="replace")
            if shown:
                break
        if shows not in shown:
            fail("mirrow-inbox %s on a console shows %r, without %r" % (" ".join(arguments), shown, shows))


NOTHING_TAKEN_OUT = "mirrow-inbox: nothing was taken out of the inbox\n"


def refusals_name_the_device_or_the_systems_reason(work):
    """What Windows refuses as a path, or takes for a device, given as XDG_DATA_HOME, --to or --jsonl: each
    named as what it is, in errno's words where one fits and in the system's own where none does, never
    as an input/output error."""
    home = os.path.join(work, "refused")
    env = windows_env(home)
    save(env, "stays pending")
    pending = os.path.join(home, "mirrow", "inbox-pending.jsonl")
    with open(pending, "rb") as file:
        before = file.read()
    folder = windows_path(work)
    for arguments, says in [
            (["--to", "NUL"], "NUL is a device, not a directory"),
            (["--to", "COM1"], "COM1 is a device, not a directory"),
            (["--to", "AUX"], "AUX is a device, not a directory"),
            (["--to", "CONIN$"], "CONIN$ is a device, not a directory"),
            (["--to", folder + "\\CON"], folder + "\\CON is a device, not a directory"),
            (["--jsonl", "NUL"], "NUL: a device, not a regular file"),
            (["--jsonl", "CON"], "CON: a device, not a regular file"),
            (["--jsonl", "CONIN$"], "CONIN$: a device, not a regular file"),
            (["--jsonl", folder + "\\COM1"], folder + "\\COM1: a device, not a regular file")]:
        done = subprocess.run([wine, inbox_exe, "drain", *arguments], capture_output=True, timeout=120, env=env)
        said = done.stderr.decode(errors="replace")
        if done.returncode != 1 or said != "mirrow-inbox: " + says + "\n" + NOTHING_TAKEN_OUT:
            fail("drain %s exited with %d, saying %r, not %r" % (" ".join(arguments), done.returncode, said, says))
    with open(pending, "rb") as file:
        if file.read() != before:
            fail("a refused drain took notes out of the inbox")

    unc = "\\\\localhost\\no-such-share\\data"
    for data_home, says in [
            # Windows has no such share (ERROR_BAD_NETPATH, "No such file or directory"); Wine says its own words.
            (unc, {unc + "\\mirrow: stat: No such file or directory", unc + "\\mirrow: stat: Bad device type"}),
            # What `setx XDG_DATA_HOME "C:\xdg setx\"` stores: the backslash took the quote in.
            ("C:\\xdg setx\"", {"C:\\xdg setx\"\\mirrow: stat: Invalid argument"}),
            ("C:\\NUL", {"C:\\NUL is a device, not a directory"}),
            (folder + "\\CON", {folder + "\\CON is a device, not a directory"})]:
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        status = subprocess.run([wine, inbox_exe, "status"], capture_output=True, timeout=120, env=env)
        lines = status.stdout.decode(errors="replace").splitlines()
        shown = lines[1].strip() if len(lines) > 1 else ""
        if not any(shown.startswith(each) for each in says):
            fail("status with XDG_DATA_HOME=%s says %r, not one of %r" % (data_home, shown, sorted(says)))
        answer = subprocess.run([wine, server_exe], input=session("refused"), capture_output=True, timeout=120,
                                env=env).stdout.decode(errors="replace")
        refusals = [json.loads(line).get("error", {}).get("message", "") for line in answer.splitlines()]
        if not any("store_write_failed: " + each in refusals for each in says):
            fail("a save with XDG_DATA_HOME=%s is answered %r, not one of %r" % (data_home, refusals[-1:],
                                                                               sorted(says)))


# Every help text of both programs, by the arguments that print it.
HELP_TEXTS = [
    (server_exe, ["--help"]),
    (inbox_exe, ["--help"]),
    *((inbox_exe, [*subcommand.split(), "--help"]) for subcommand in (
        "status", "init", "pause", "resume", "disable", "enable", "list", "show", "rm", "drain",
        "autodrain", "autodrain on", "autodrain off", "watch")),
]
# What Windows has none of: a system log, systemd, the XDG default folder,
# manual pages ("mirrow-inbox(1)"), POSIX modes.
LINUX_WORDS = re.compile(r"syslog|systemd|~/\.local/share|\bman pages?\b|[\w-]+\([1-8]\)|0700", re.IGNORECASE)


def help_texts_name_no_linux_facility(work):
    tabled = {tuple(arguments[:-1]) for program, arguments in HELP_TEXTS if program == inbox_exe}
    for program, arguments in HELP_TEXTS:
        done = subprocess.run([wine, program, *arguments], capture_output=True, timeout=120)
        name = " ".join([os.path.basename(program), *arguments])
        text = done.stdout.decode(errors="replace")
        if done.returncode != 0 or "Usage: " not in text:
            fail("%s exited with %d without its help: %r" % (name, done.returncode, done.stderr[-300:]))
        for found in LINUX_WORDS.finditer(text):
            fail("%s says %r, which Windows has not" % (name, found.group()))
        # The table holds every subcommand a help text lists.
        if "Subcommands:" in text:
            for subcommand in re.findall(r"^  (\w+) ", text.split("Subcommands:")[1], re.MULTILINE):
                if (*arguments[:-1], subcommand) not in tabled:
                    fail("the help texts checked leave out %s %s" % (name[:-len(" --help")], subcommand))


run_checks("mirrow-inbox: ", (list_show_rm_drain, watch_sees_a_new_note, autodrain_on_prints_the_follower,
                              a_console_shows_every_letter, refusals_name_the_device_or_the_systems_reason,
                              help_texts_name_no_linux_facility))
