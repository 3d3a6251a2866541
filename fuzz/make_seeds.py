#!/usr/bin/env python3
"""Writes the seed corpus of splice_fuzzer into fuzz/corpus, in the fuzzer's input encoding:
row count - 1; per row its length - 1 and marker (index into the fuzzer's marker pool); five
buffer-size bytes; per row a snippet, then the backup, each as a line count and per line a kind
byte (with raw bytes after it) and a line-end byte."""
import pathlib

LF, CRLF, NONE, CRCRLF, CR, SUB = 0, 3, 5, 6, 7, 0x87
POOL = ["-A-", "[B]", "C", "-A- ", "", "x\r", "-a-", "\r"]


# A line is one or more units of the encoding (kind byte, raw bytes, line-end byte).
def marker_of_row(row, end=LF):
    return [bytes([row << 3, end])]


def empty(end=LF):
    return [bytes([3, end])]


def literal(text, end=LF):
    chunks = [text[i:i + 4] for i in range(0, len(text), 4)] or [""]
    return [bytes([(len(chunk) << 3) | 5]) + chunk.encode("latin-1") + bytes([end if i == len(chunks) - 1 else NONE])
            for i, chunk in enumerate(chunks)]


def text(*lines):
    units = [unit for line in lines for unit in line]
    return bytes([len(units)]) + b"".join(units)


def seed(rows, buffers, snippets, backup):
    data = bytes([len(rows) - 1])
    for marker, length in rows:
        data += bytes([length - 1, POOL.index(marker)])
    return data + bytes(b - 1 for b in buffers) + b"".join(snippets) + backup


SEEDS = {
    # One block replaced from the snippet's marker on.
    "one-block": seed([("-A-", 2)], [3, 5, 7, 2, 4],
                      [text(literal("; before"), marker_of_row(0), literal("a1"), literal("a2"))],
                      text(literal("x"), marker_of_row(0), literal("old"), literal("y"))),
    # Check order: an earlier row after a block is a plain line, any row after the last row's.
    "check-order": seed([("-A-", 2), ("[B]", 2), ("C", 2)], [1, 2, 3, 4, 5],
                        [text(marker_of_row(0), literal("a1"), literal("a2")),
                         text(marker_of_row(1), literal("b1")),
                         text(marker_of_row(2), literal("c1"))],
                        text(marker_of_row(1), literal("o"), marker_of_row(0), literal("kept"),
                             marker_of_row(2), literal("o"), marker_of_row(0), literal("o"))),
    # CR LF, a lone CR, 0x1A, a snippet without a last line end that runs out.
    "line-ends": seed([("-A-", 4)], [4, 3, 2, 6, 1],
                      [text(marker_of_row(0, CRLF), literal("a1", NONE))],
                      text(literal("x", CRLF), marker_of_row(0, CRLF), literal("old", CR), literal("y"),
                           literal("z", SUB), literal("tail"))),
    # A snippet without the marker; a marker with a CR in it; a block cut off by the end.
    "no-marker": seed([("x\r", 3), ("", 1)], [2, 9, 1, 3, 7],
                      [text(literal("none")), text(empty(), literal("e"))],
                      text(marker_of_row(0, CRLF), literal("1"), empty(), literal("-", CRCRLF), marker_of_row(0, NONE))),
}

corpus = pathlib.Path(__file__).resolve().parent / "corpus"
corpus.mkdir(exist_ok=True)
for name, data in SEEDS.items():
    (corpus / name).write_bytes(data)
