"""Checks the ad-hoc code signature of 64-bit Mach-O programs.

macOS on Apple silicon runs no program without a valid signature; Zig's
linker signs its arm64 output ad hoc (no identity, only the hashes of the
code). This finds the LC_CODE_SIGNATURE load command, checks that its code
directory is marked ad hoc and that every page hash it holds is the hash of
that page of the file. Exits 1 naming the first fault.
Usage: python3 macho_signature.py PROGRAM...
"""
import hashlib
import struct
import sys

LC_CODE_SIGNATURE = 0x1D
SUPERBLOB_MAGIC = 0xFADE0CC0
CODE_DIRECTORY_MAGIC = 0xFADE0C02
CS_ADHOC = 0x2
HASHES = {1: hashlib.sha1, 2: hashlib.sha256}


def signature_blob(data):
    magic, _, _, _, ncmds, _, _, _ = struct.unpack_from("<8I", data, 0)
    if magic != 0xFEEDFACF:
        raise ValueError("not a 64-bit little-endian Mach-O file")
    at = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<2I", data, at)
        if cmd == LC_CODE_SIGNATURE:
            offset, length = struct.unpack_from("<2I", data, at + 8)
            return data[offset:offset + length]
        at += size
    raise ValueError("no LC_CODE_SIGNATURE load command")


def check(path):
    with open(path, "rb") as f:
        data = f.read()
    blob = signature_blob(data)
    magic, _, count = struct.unpack_from(">3I", blob, 0)
    if magic != SUPERBLOB_MAGIC:
        raise ValueError("the signature is no embedded signature blob")
    for index in range(count):
        _, offset = struct.unpack_from(">2I", blob, 12 + 8 * index)
        if struct.unpack_from(">I", blob, offset)[0] == CODE_DIRECTORY_MAGIC:
            directory = blob[offset:]
            break
    else:
        raise ValueError("the signature has no code directory")
    (_, _, _, flags, hash_offset, _, _, code_slots, code_limit, hash_size, hash_type, _,
     page_shift) = struct.unpack_from(">9I4B", directory, 0)
    if not flags & CS_ADHOC:
        raise ValueError("the code directory is not marked ad hoc")
    if hash_type not in HASHES:
        raise ValueError(f"unknown hash type {hash_type}")
    page = 1 << page_shift
    for slot in range(code_slots):
        start = slot * page
        expected = directory[hash_offset + slot * hash_size:hash_offset + (slot + 1) * hash_size]
        actual = HASHES[hash_type](data[start:min(start + page, code_limit)]).digest()[:hash_size]
        if actual != expected:
            raise ValueError(f"page {slot} does not match its hash")
    if code_slots * page < code_limit:
        raise ValueError("the hashes do not cover the code")


def main():
    for path in sys.argv[1:]:
        try:
            check(path)
        except (ValueError, struct.error) as fault:
            print(f"{path}: {fault}", file=sys.stderr)
            sys.exit(1)


if __name__ == "__main__":
    main()
