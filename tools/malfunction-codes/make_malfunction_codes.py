#!/usr/bin/env python3
"""Writes src/decode/malfunction_codes.hpp, the malfunction code tables of the ECM profiles,
from GM's ALDL data stream documents.

Sources, one per ECM type, each read from its mode-1 data list ("MALFUNCTION WORD 1" to 5,
data pack bytes 3 to 7): A028 (1987-88 LB9/L98, ECM 1227165) for the ECM 165, A100
(1990-92 LB9/L98, ECM 1227730) for the ECM 730, A172 (1992-93 LT1) for the '93 LT1. A059,
the 1989 update of A028, differs from it only in marking code 46 (VATS failed) as not
implemented: a 1989 ECM never sets that bit, so the A028 table serves both.

How GM's lines are read:
- A bit line "CODE 23  MAT SENSOR LOW" (A100, A172) or "MALF CODE 23 MAT SENSOR OPEN" (A028)
  gives the code number and GM's description, as printed (runs of blanks made one).
- A code GM lists as "NOT USED", and a bracketed line such as "(CODE 63)" (A028 lists
  there the codes the ECM does not have), is a bit that is not used; so is a bit GM does
  not list at all (bits 0-4 of A100's word 5).
- A028 misprints the bit numbers of word 3 (4 5 5 6 7 5 5 5). Its eight lines are in bit
  order, as in every other word and in A028's own 160-baud list, whose MALFUNCTION FLAG
  WORD 3 numbers the same codes 0 to 7: a word of eight lines whose printed numbers do not
  rise is read by position, and the script says so on stderr.

Run from anywhere: python3 tools/malfunction-codes/make_malfunction_codes.py [GM_TEXT_DIR]
(by default ../shared/ecm-data/gm-data-streams beside the source tree).
"""

import re
import sys
from pathlib import Path

STREAMS = [
    # (table name, ECM, GM document, what it covers)
    ("kMalfunctionCodes165", "ECM 165", "A028", "1987-88 LB9/L98, ECM 1227165"),
    ("kMalfunctionCodes730", "ECM 730", "A100", "1990-92 LB9/L98, ECM 1227730"),
    ("kMalfunctionCodesLt1", "'93 LT1", "A172", "1992-93 LT1"),
]

WORD_COUNT = 5
FIRST_BYTE = 3  # MALFFLG1 is data pack byte 3

# "  3      MALFFLG1      MALFUNCTION WORD 1" (A100, A172), "   3         MALFUNCTION WORD 1"
# (A028). Data word numbers stand in the first columns, bit numbers further in.
WORD_LINE = re.compile(r"^ {0,4}(\d{1,2})\s+(?:(MALFFLG\d)\s+)?MALFUNCTION WORD (\d)\s*$")
BIT_LINE = re.compile(r"^ {5,}(\d)\s+(\S.*?)\s*$")
CODE_TEXT = re.compile(r"^(?:MALF )?CODE (\d+)\s+(\S.*)$")


def words_of(path):
    """The malfunction words of one document: {word: (byte, name, [(printed bit, text)])}."""
    lines = path.read_text(encoding="latin-1").splitlines()
    words = {}
    i = 0
    while i < len(lines):
        m = WORD_LINE.match(lines[i])
        i += 1
        if not m:
            continue
        byte, name, word = int(m.group(1)), m.group(2), int(m.group(3))
        assert word not in words, f"{path.name}: malfunction word {word} listed twice"
        assert byte == FIRST_BYTE + word - 1, f"{path.name}: word {word} at byte {byte}"
        assert name in (None, f"MALFFLG{word}"), f"{path.name}: word {word} named {name}"
        bits = []
        while i < len(lines) and (b := BIT_LINE.match(lines[i])):
            bits.append((int(b.group(1)), " ".join(b.group(2).split())))
            i += 1
        words[word] = (byte, f"MALFFLG{word}", bits)
    assert sorted(words) == list(range(1, WORD_COUNT + 1)), f"{path.name}: words {sorted(words)}"
    return words


def bit_numbers(document, word, bits):
    printed = [n for n, _ in bits]
    if printed == sorted(set(printed)) and all(0 <= n <= 7 for n in printed):
        return printed
    assert len(bits) == 8, f"{document} word {word}: bits {printed} cannot be placed"
    print(f"{document} word {word}: bit numbers printed {printed}, read as 0-7 in order",
          file=sys.stderr)
    return list(range(8))


def code_of(document, text):
    """(code, description) for a bit in use, None for one that is not."""
    if text.startswith("("):
        return None
    m = CODE_TEXT.match(text)
    assert m, f"{document}: cannot read the bit line {text!r}"
    description = m.group(2)
    return None if description == "NOT USED" else (int(m.group(1)), description)


def table_of(document, words):
    """[(byte, name, [(code, description, GM line) per bit 0..7])]."""
    table, used = [], set()
    for word in range(1, WORD_COUNT + 1):
        byte, name, bits = words[word]
        row = [(0, "", "not listed")] * 8
        for n, (_, text) in zip(bit_numbers(document, word, bits), bits):
            code = code_of(document, text)
            if code:
                assert code[0] not in used, f"{document}: code {code[0]} on two bits"
                used.add(code[0])
                assert '"' not in code[1] and "\\" not in code[1]
            row[n] = (code[0], code[1], text) if code else (0, "", text)
        table.append((byte, name, row))
    return table


def cpp_table(table_name, ecm, document, covers, table):
    out = [f"// {ecm}: GM data stream {document} ({covers}).",
           f"inline constexpr MalfunctionByte {table_name}[] = {{"]
    for byte, name, row in table:
        out.append(f'    {{{byte}, "{name}", {{{{')
        entries = [f'{{{code}, "{text}"}},' if code else "{}," for code, text, _ in row]
        width = max(len(e) for e in entries)
        for n, (entry, (code, _, line)) in enumerate(zip(entries, row)):
            note = f"bit {n}" if code else f"bit {n}: {line}"
            out.append(f"        {entry:<{width}}  // {note}")
        out.append("    }}},")
    out.append("};")
    return out


def main():
    root = Path(__file__).resolve().parents[2]
    default_dir = root.parent / "shared" / "ecm-data" / "gm-data-streams"
    gm_dir = Path(sys.argv[1]) if len(sys.argv) > 1 else default_dir
    lines = [
        "#pragma once",
        "// The malfunction codes of each ECM type: for the five malfunction flag bytes",
        "// (MALFFLG1-5, data pack bytes 3-7) and each of their bits (bit 0 = value 1), GM's code",
        "// number and description, or {} for a bit that is not used. Written by",
        "// tools/malfunction-codes/make_malfunction_codes.py from GM's data stream documents;",
        "// run the script again rather than edit this file. The comments are GM's lines.",
        "",
        '#include "decode/ecm_profile.hpp"',
        "",
        "namespace gmecm::decode {",
        "",
        "// clang-format off",
    ]
    for table_name, ecm, document, covers in STREAMS:
        table = table_of(document, words_of(gm_dir / f"{document}.txt"))
        lines += [""] + cpp_table(table_name, ecm, document, covers, table)
    lines += ["// clang-format on", "", "}  // namespace gmecm::decode"]
    target = root / "src" / "decode" / "malfunction_codes.hpp"
    target.write_text("\n".join(lines) + "\n", encoding="ascii")
    print(f"wrote {target.relative_to(root)}")


if __name__ == "__main__":
    main()
