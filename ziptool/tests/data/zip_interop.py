#!/usr/bin/env python3
"""Python's zipfile as the independent reader and writer of the ziptool tests.

  list ARCHIVE         checks every CRC, then prints one line per entry
  write ARCHIVE SEED   writes a stored archive of varied entries, then prints the same lines

Line: name (raw bytes, hex) crc32 (hex) size compress_type year month day hour minute second content (hex)
"""
import random
import sys
import zipfile


def raw_name(info):
    return info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")


def list_archive(path):
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        if bad is not None:
            sys.exit("bad CRC in " + bad)
        for info in archive.infolist():
            data = archive.read(info)
            fields = [raw_name(info).hex(), "%08x" % info.CRC, str(info.file_size), str(info.compress_type)]
            fields += [str(v) for v in info.date_time]
            fields.append(data.hex() if data else "-")
            print(" ".join(fields))


def write_archive(path, seed):
    rng = random.Random(seed)
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as archive:
        names = ["Bank A/preset %03d.xml" % i for i in range(120)]
        names += ["Images/bank %d.png" % i for i in range(20)]
        names += ["Présets/été.txt", "empty.bin", "folder/"]
        for name in names:
            size = 0 if name in ("empty.bin", "folder/") else rng.choice([1, 2, 17, 300, 4096, 70000])
            info = zipfile.ZipInfo(name, (2000 + rng.randrange(40), 1 + rng.randrange(12), 1 + rng.randrange(28),
                                          rng.randrange(24), rng.randrange(60), 2 * rng.randrange(30)))
            info.compress_type = zipfile.ZIP_STORED
            archive.writestr(info, rng.randbytes(size))
    list_archive(path)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "list":
        list_archive(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "write":
        write_archive(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
