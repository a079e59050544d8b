#!/usr/bin/env python3
"""Peak memory of the server for large messages, as a multiple of the line.

Usage: bench/peak_memory.py [path/to/mirrow-mcp]   (default build/release/mirrow-mcp)

Each case starts the server in a temporary shared directory, sends the
handshake and one large line and reads every answer; the peak resident size
is the server's own high-water mark (VmHWM) at that point. The goal is a peak of at most 4 times the line plus 16 MB. Figures
only: nothing here passes or fails.
"""
import os
import subprocess
import sys
import tempfile
import threading

MB = 1024 * 1024
INITIALIZE = b'{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"clientInfo":{"name":"bench","version":"1"}}}\n'


def save_line(arguments: bytes) -> bytes:
    return (b'{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"append_to_inbox","arguments":'
            + arguments + b'}}\n')


def dense_array(size: int) -> bytes:
    """A save whose content is an array of zeros: about `size` bytes of line."""
    return save_line(b'{"content":[' + b"0," * (size // 2) + b'0]}')


def note(cluster: bytes, count: int) -> bytes:
    return save_line(b'{"content":"' + cluster * count + b'","title":"Bench"}')


def peak_kb(binary: str, lines: bytes) -> tuple[int, bytes]:
    """The peak resident size in KB of one run, and what it answered.

    Read from the server's VmHWM once every answer is in, while it waits
    for more input: the kernel's accounting of an ended child (wait4) would
    also count this script's own memory, which the child had before exec.
    """
    with tempfile.TemporaryDirectory() as home:
        os.mkdir(os.path.join(home, "mirrow"))
        server = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env={"XDG_DATA_HOME": home})
        expected = lines.count(b"\n")
        writer = threading.Thread(target=lambda: (server.stdin.write(lines), server.stdin.flush()))
        writer.start()
        out = b""
        while out.count(b"\n") < expected:
            chunk = server.stdout.read1(1 << 20)
            if not chunk:
                break
            out += chunk
        writer.join()
        with open(f"/proc/{server.pid}/status") as status:
            peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
        server.stdin.close()
        server.wait()
        return peak, out


def main() -> None:
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/mirrow-mcp"
    idle, _ = peak_kb(binary, INITIALIZE)
    flag = "\U0001F1EB\U0001F1F7".encode()
    cases = [
        ("16 MB dense array", dense_array(16 * MB)),
        ("100,000 flag emoji, raw UTF-8", note(flag, 100_000)),
        ("100,000 flag emoji, as \\u escapes", note(b"\\ud83c\\uddeb\\ud83c\\uddf7", 100_000)),
        ("100,000 ZWJ families, as \\u escapes",
         note(b"\\ud83d\\udc68\\u200d\\ud83d\\udc69\\u200d\\ud83d\\udc67\\u200d\\ud83d\\udc66", 100_000)),
    ]
    print(f"idle server after the handshake: {idle / 1024:.1f} MB peak resident")
    print(f"{'case':40} {'line':>9} {'peak':>9} {'peak/line':>9} {'above idle/line':>15}  goal (4x line + 16 MB)")
    for name, line in cases:
        peak, out = peak_kb(binary, INITIALIZE + line)
        answered = out.count(b"\n") == 2
        size_mb = len(line) / MB
        goal_mb = 4 * size_mb + 16
        print(f"{name:40} {size_mb:8.1f}M {peak / 1024:8.1f}M {peak / 1024 / size_mb:8.2f}x "
              f"{(peak - idle) / 1024 / size_mb:14.2f}x  {'met' if peak / 1024 <= goal_mb else 'NOT met'}"
              f"{'' if answered else '  (not answered!)'}")


if __name__ == "__main__":
    main()
