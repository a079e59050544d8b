"""Zips one folder the same way on every run, as the release's tarballs are
made: the entries in name order under the folder's name, each stamped with
SOURCE_DATE_EPOCH (the last commit's time) and no owner, so that the same
sources give the same bytes.

Usage: zip_folder.py PARENT NAME ZIP_FILE   (zips PARENT/NAME as NAME/...)
"""
import os
import sys
import time
import zipfile

parent, name, zip_file = sys.argv[1:4]
# A zip's times are local DOS times from 1980 on; UTC is written, as tar's
# --mtime does.
stamp = max(time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6], (1980, 1, 1, 0, 0, 0))


def entry(path, mode):
    info = zipfile.ZipInfo(path, date_time=stamp)
    info.external_attr = mode << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


root = os.path.join(parent, name)
with zipfile.ZipFile(zip_file, "w", compresslevel=9) as archive:
    for folder, _, files in sorted(os.walk(root)):
        relative = os.path.relpath(folder, parent)
        archive.writestr(entry(relative + "/", 0o40755), b"")
        for file in sorted(files):
            source = os.path.join(folder, file)
            mode = 0o100755 if os.access(source, os.X_OK) else 0o100644
            with open(source, "rb") as content:
                archive.writestr(entry(relative + "/" + file, mode), content.read())
