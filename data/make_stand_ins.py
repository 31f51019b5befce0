#!/usr/bin/env python3
"""Writes the stand-in firmware and ISP loader images embedded into the library.

The real images come with the writer hardware; until then these deterministic blocks of the
right sizes let the update flows and ISP insertion run end to end. Each begins with STAND_IN_TAG,
which the build records and the library checks: a stand-in is never sent to a real writer. Real
images go into another folder (cmake -DTOLVAREX_DATA_DIR=...) unchanged. Run from any folder:
    python3 data/make_stand_ins.py
"""
import pathlib

IMAGES = [
    ("FWCODE", 3000, 17005),
    ("FWCODE", 3009, 4096),
    ("ISPCode", 3006, 1872),
    ("ISPCode", 3008, 1952),
    ("ISPCode", 3010, 1876),
    ("ISPCode", 3011, 4092),
]


# Sixteen bytes no firmware starts with: a Cortex-M image begins with its stack pointer and reset
# vector, and this text as those two words names neither RAM nor flash.
STAND_IN_TAG = b"TOLVAREX-STANDIN"


def stand_in(resource_id: int, size: int) -> bytes:
    # xorshift32 seeded by the resource number: fixed output on every machine and Python version.
    state = (resource_id * 2654435761) & 0xFFFFFFFF or 1
    out = bytearray(STAND_IN_TAG)
    while len(out) < size:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(state & 0xFF)
    return bytes(out)


def main() -> None:
    folder = pathlib.Path(__file__).resolve().parent
    for kind, resource_id, size in IMAGES:
        (folder / f"{kind}_{resource_id}.bin").write_bytes(stand_in(resource_id, size))


if __name__ == "__main__":
    main()
