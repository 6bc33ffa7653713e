#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz target: one short, readable run per area."""
import os
import struct

DYN, ARRAY, STRING, LINT, STREAM, LIST, PERM = range(7)


def op(cat, code, *args):
    return bytes([cat << 4 | code]) + b"".join(args)


def u8(v):
    return bytes([v & 0xFF])


def i32(v):
    return struct.pack("<i", v)


def size(v):  # small sizes in one byte, larger ones after the 0xF0 marker
    return u8(v) if v < 0xF0 else b"\xf0" + struct.pack("<H", v)


def text(s):
    return u8(len(s)) + s.encode()


SEEDS = {
    "dyn": op(DYN, 0, u8(0), size(10)) + op(DYN, 1, u8(0), size(300)) +
    op(DYN, 2, u8(0), u8(0x5A)) + op(DYN, 1, u8(0), size(3)) + op(DYN, 3, u8(0)),
    "array": op(ARRAY, 0, u8(1), size(16), size(1)) + op(ARRAY, 5, u8(1), u8(65)) +
    op(ARRAY, 6, u8(1), i32(0)) + op(ARRAY, 4, u8(1)) + op(ARRAY, 1, u8(1), size(4)) +
    op(ARRAY, 3, u8(1), u8(7), size(2)) + op(ARRAY, 2, u8(1), size(3)),
    "string": op(STRING, 0, u8(2), text("Hello")) + op(STRING, 2, u8(2), u8(2), text(" World")) +
    op(STRING, 3, u8(2), u8(2)) + op(STRING, 1, u8(2), u8(0), text("x")) +
    op(STRING, 6, u8(2), u8(0)) + op(STRING, 4, u8(2), u8(0)),
    "lint": op(LINT, 0, u8(3), i32(-2147483648)) + op(LINT, 3, u8(3), u8(0)) +
    op(LINT, 4, u8(3), u8(0)) + op(LINT, 1, u8(3), u8(0), i32(-1)) + op(LINT, 2, u8(3), u8(0)),
    "stream": op(ARRAY, 0, u8(0), size(16), size(1)) +
    op(STREAM, 0, u8(0), u8(0), u8(0b0011)) + op(STREAM, 4, u8(0), text("1234567890123456789")) +
    op(STREAM, 9, u8(0), i32(0)) + op(STREAM, 5, u8(0), struct.pack("<h", 15)) +
    op(STREAM, 8, u8(0), text("fmt"), i32(42)) + op(STREAM, 12, u8(0)) +
    op(LINT, 0, u8(0), i32(77)) + op(LINT, 5, u8(0), u8(0), u8(0)) +
    op(STRING, 0, u8(0), text("line\n")) + op(STRING, 8, u8(0), u8(0), u8(0)),
    "textmode": op(ARRAY, 0, u8(1), size(32), size(1)) +
    op(STREAM, 0, u8(1), u8(1), u8(0b1110)) + op(STREAM, 6, u8(1), size(1), size(3), u8(10)) +
    op(STREAM, 9, u8(1), i32(0)) + op(STREAM, 7, u8(1), size(4), size(1)) +
    op(STREAM, 1, u8(1), u8(10)) + op(STREAM, 3, u8(1), u8(13)) + op(STREAM, 2, u8(1)),
    "lists": op(LIST, 0, u8(0), u8(0)) + op(LIST, 0, u8(0), u8(0)) + op(LIST, 0, u8(0), u8(1)) +
    op(LIST, 0, u8(0), u8(0)) + op(LIST, 1, u8(0), u8(1)) + op(LIST, 4, u8(0), u8(0)) +
    op(LIST, 5, u8(0), u8(0)) + op(LIST, 3, u8(0), u8(0)) + op(LIST, 6, u8(0), u8(0)) +
    op(LIST, 2, u8(0), u8(0)) + op(LIST, 8, u8(0), u8(0)) + op(LIST, 9, u8(0), u8(0)),
    "perm": op(STRING, 0, u8(1), text("kept")) + op(PERM, 0, u8(2), u8(1)) +
    op(DYN, 0, u8(1), size(5)) + op(PERM, 0, u8(0), u8(1)) + op(DYN, 1, u8(1), size(50)),
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
