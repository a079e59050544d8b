#!/usr/bin/env python3
"""Checks the project's Markdown as a reader follows it: every relative link
leads to a file or folder that exists (and, into a Markdown file, to one of
its headings when it names an anchor), every block marked `json` is one JSON
document, and every line of a block marked `jsonl` is one.

Usage: check_markdown.py ROOT
Reads every *.md under ROOT, leaving out build output, node_modules and .git;
prints one line per fault as FILE:LINE: what is wrong, and exits with 1 when
there is any.
"""
import json
import os
import re
import sys

SKIPPED_FOLDERS = {".git", "node_modules"}
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})\s*([^`\s]*)")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")
INLINE_CODE = re.compile(r"(`+).*?\1")
# [text](target "title"), and ![alt](target) for images.
LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+\"[^\"]*\")?\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def markdown_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS and not (folder == root and d.startswith("build")))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def slug(heading):
    """The anchor GitHub gives a heading: its text, lower case, without
    punctuation but for - and _, spaces as hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading).replace("`", "")
    return re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")


class Document:
    """One Markdown file read once: its prose lines with their numbers, its
    fenced blocks, and the anchors of its headings."""

    def __init__(self, path):
        self.path = path
        self.prose = []    # (line number, text)
        self.blocks = []   # (line number of the fence, language, text)
        self.anchors = set()
        seen = {}
        fence = None
        with open(path, encoding="utf-8") as file:
            lines = file.read().split("\n")
        for number, line in enumerate(lines, 1):
            if fence:
                opener, language, start, body = fence
                if re.match(r"^ {0,3}" + re.escape(opener[0]) + "{%d,}\\s*$" % len(opener), line):
                    self.blocks.append((start, language, "\n".join(body)))
                    fence = None
                else:
                    body.append(line)
                continue
            opened = FENCE.match(line)
            if opened:
                fence = (opened.group(1), opened.group(2).lower(), number, [])
                continue
            self.prose.append((number, line))
            heading = HEADING.match(line)
            if heading:
                anchor = slug(heading.group(1))
                count = seen.get(anchor, 0)
                seen[anchor] = count + 1
                self.anchors.add(anchor if count == 0 else "%s-%d" % (anchor, count))
        if fence:
            self.blocks.append((fence[2], fence[1], "\n".join(fence[3])))


def link_targets(document):
    for number, line in document.prose:
        reference = REFERENCE.match(line)
        if reference:
            yield number, reference.group(1)
            continue
        for found in LINK.finditer(INLINE_CODE.sub("", line)):
            yield number, found.group(1)


def check(root):
    faults = []
    documents = {}

    def document(path):
        if path not in documents:
            documents[path] = Document(path)
        return documents[path]

    for path in markdown_files(root):
        here = document(path)
        shown = os.path.relpath(path, root)
        for number, target in link_targets(here):
            if SCHEME.match(target) or target.startswith("//"):
                continue
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(linked):
                faults.append("%s:%d: the link %s leads to no file" % (shown, number, target))
            elif anchor and linked.endswith(".md") and anchor not in document(linked).anchors:
                faults.append("%s:%d: the link %s names no heading of %s" %
                              (shown, number, target, os.path.relpath(linked, root)))
        for start, language, text in here.blocks:
            if language == "json":
                pieces = [(start + 1, text)]
            elif language == "jsonl":
                pieces = [(start + 1 + i, line) for i, line in enumerate(text.split("\n")) if line.strip()]
            else:
                continue
            for number, piece in pieces:
                try:
                    json.loads(piece)
                except ValueError as error:
                    faults.append("%s:%d: the %s block does not parse: %s" % (shown, number, language, error))
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
