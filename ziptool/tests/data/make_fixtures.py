#!/usr/bin/env python3
"""Writes the ZIP fixtures of the ziptool tests and the fuzz seeds.

Run from this folder: python3 make_fixtures.py
"""
import shutil
import zipfile

DATE_TIME = (2021, 6, 15, 12, 30, 44)

STORED_ENTRIES = [
    ("Bank/preset1.xml", b'<preset name="Init"/>\n'),
    ("Bank/image.bin", bytes(range(256))),
    ("empty.txt", b""),
    ("dir/", b""),
]


def write_stored(path, entries, extra=b""):
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, DATE_TIME)
            info.compress_type = zipfile.ZIP_STORED
            info.extra = extra
            if name.endswith("/"):
                info.external_attr = 0o40755 << 16 | 0x10
            archive.writestr(info, data)


def main():
    write_stored("python_stored.zip", STORED_ENTRIES)
    # An unknown extra block (id 0xCAFE, 4 bytes) in every local and central header.
    write_stored("python_local_extra.zip", [("extra.txt", b"entry with a local extra field\n")],
                 extra=b"\xfe\xca\x04\x00abcd")
    with open("plain.txt", "w") as text:
        text.write("This is a plain text file, not an archive.\n")

    shutil.copy("python_stored.zip", "fuzz/python_stored.zip")
    shutil.copy("python_local_extra.zip", "fuzz/python_local_extra.zip")
    write_stored("fuzz/single.zip", [("a.txt", b"abc")])
    write_stored("fuzz/empty.zip", [])


if __name__ == "__main__":
    main()
