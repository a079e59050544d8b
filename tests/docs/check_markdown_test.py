#!/usr/bin/env python3
"""Runs check_markdown.py on small Markdown trees: each fault a reader would
meet is reported at its line, and what a reader follows without trouble is
not. Usage: check_markdown_test.py"""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_markdown.py")
GUIDE = "# The guide\n\n## Linux: release tarball\n\n## On Windows\n\n## On Windows\n"

# (what it shows, README.md's text, the faults reported, one per line)
CASES = [
    ("links that resolve",
     "[a](docs/guide.md) [b](docs/guide.md#linux-release-tarball) [c](docs/guide.md#on-windows-1)\n"
     "[d](docs/) [e](#top) ![f](docs/guide.md) [g](https://example.com/none.md) [h](mailto:x@example.com)\n"
     "\n# Top\n\n[ref]: docs/guide.md\n",
     []),
    ("a link to a missing file",
     "text\n[the guide](docs/missing.md)\n",
     ["README.md:2: the link docs/missing.md leads to no file"]),
    ("a reference to a missing file",
     "[guide]: docs/gone.md\n",
     ["README.md:1: the link docs/gone.md leads to no file"]),
    ("an anchor that names no heading",
     "[x](docs/guide.md#linux-tarball)\n",
     ["README.md:1: the link docs/guide.md#linux-tarball names no heading of docs/guide.md"]),
    ("an anchor of this file that names no heading",
     "# Title\n\n[x](#titel)\n",
     ["README.md:3: the link #titel names no heading of README.md"]),
    ("links inside code are not links",
     "`[x](nowhere.md)`\n\n```sh\n[y](nowhere.md)\n```\n",
     []),
    ("json and jsonl blocks that parse",
     "```json\n{ \"a\": [1, 2],\n  \"b\": null }\n```\n\n```jsonl\n{\"id\":1}\n\n[2]\n```\n\n```text\n{not json\n```\n",
     []),
    ("a json fragment",
     "intro\n\n```json\n\"mcp_config\": { \"command\": \"x\" }\n```\n",
     ["README.md:4: the json block does not parse: Extra data: line 1 column 13 (char 12)"]),
    ("two documents in one json block",
     "```json\n{\"id\":1}\n{\"id\":2}\n```\n",
     ["README.md:2: the json block does not parse: Extra data: line 2 column 1 (char 9)"]),
    ("a jsonl line that does not parse",
     "```jsonl\n{\"id\":1}\n{\"id\":2,}\n```\n",
     ["README.md:3: the jsonl block does not parse: Expecting property name enclosed in double quotes: "
      "line 1 column 9 (char 8)"]),
]


def run(readme):
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "docs"))
        with open(os.path.join(root, "docs", "guide.md"), "w") as file:
            file.write(GUIDE)
        with open(os.path.join(root, "README.md"), "w") as file:
            file.write(readme)
        # Build output is not read: a broken link there is no fault.
        os.makedirs(os.path.join(root, "build", "release"))
        with open(os.path.join(root, "build", "release", "NOTES.md"), "w") as file:
            file.write("[x](missing.md)\n")
        return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


def main():
    failures = 0
    for what, readme, expected in CASES:
        done = run(readme)
        reported = done.stdout.splitlines()
        status = 1 if expected else 0
        if reported != expected or done.returncode != status or done.stderr:
            failures += 1
            print("FAIL %s: exit %d, reported %r, stderr %r; expected exit %d and %r" %
                  (what, done.returncode, reported, done.stderr, status, expected))
    print("%d of %d cases passed" % (len(CASES) - failures, len(CASES)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
