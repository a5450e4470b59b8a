#!/usr/bin/env python3
# Generates src/foundation/UnicodeCaseTable.inc, the engine's table of case-folding pairs, from the
# Unicode Character Database files CaseFolding.txt and DerivedAge.txt.
#
# The table rule. The engine's upper- and lower-casing works through a fixed table of exactly 724
# pairs {first, folded}, sorted by the first code point, running from U+0041/U+0061 to
# U+FF3A/U+FF5A. The table has to stay the same whatever Unicode version the build machine has,
# so that case-insensitive comparison and anything stored from case-mapped text agree between
# builds. So the generator does not take today's simple folding wholesale (current data has 1194
# such pairs in the Basic Multilingual Plane, since later versions added whole scripts); it keeps
# the repertoire the table was made for:
#   * take the simple case folding, i.e. the lines of status C (common) and S (simple);
#   * keep a pair only when both code points lie in the Basic Multilingual Plane and both were
#     assigned in Unicode 3.2 or earlier according to DerivedAge.txt (723 pairs);
#   * add U+0130 -> U+0069 (LATIN CAPITAL LETTER I WITH DOT ABOVE to 'i'). It has no C or S line
#     because its full folding is two code points; its one-code-point lower case U+0069 is the
#     mapping its T line gives, and the table carries it (724 pairs).
# The script checks the count and fails loudly when it is not 724.
#
# Usage:
#   gen_case_table.py [--ucd DIR]          write the table into the source tree
#   gen_case_table.py [--ucd DIR] --check  exit non-zero when the committed table is out of date;
#                                          when the data files are missing, say so and exit 0
import argparse
import os
import sys

EXPECTED_PAIR_COUNT = 724
AGE_LIMIT = (3, 2)
DOTTED_CAPITAL_I = 0x0130
DEFAULT_UCD_DIR = "/usr/share/unicode"

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT_PATH = os.path.join(REPO_ROOT, "src", "foundation", "UnicodeCaseTable.inc")


def fail(message):
    sys.stderr.write("gen_case_table.py: " + message + "\n")
    sys.exit(1)


def data_lines(path):
    """Yields the semicolon-separated fields of each non-comment line of a UCD file."""
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def parse_version(text):
    try:
        return tuple(int(part) for part in text.split("."))
    except ValueError:
        fail("unreadable version %r in DerivedAge.txt" % text)
    return ()


def read_assigned_by_limit(path):
    """The set of code points assigned in Unicode AGE_LIMIT or earlier."""
    assigned = set()
    for fields in data_lines(path):
        if len(fields) < 2:
            fail("malformed line in %s: %r" % (path, fields))
        if parse_version(fields[1]) > AGE_LIMIT:
            continue
        bounds = fields[0].split("..")
        first = int(bounds[0], 16)
        last = int(bounds[-1], 16)
        assigned.update(range(first, last + 1))
    return assigned


def read_one_to_one_folding(path, statuses):
    """The (code point, folded code point) pairs of the lines whose status is in `statuses`."""
    pairs = []
    for fields in data_lines(path):
        if len(fields) < 3:
            fail("malformed line in %s: %r" % (path, fields))
        if fields[1] not in statuses:
            continue
        targets = fields[2].split()
        if len(targets) != 1:
            fail("status %s line with %d targets in %s" % (fields[1], len(targets), path))
        pairs.append((int(fields[0], 16), int(targets[0], 16)))
    return pairs


def build_pairs(ucd_dir):
    assigned = read_assigned_by_limit(os.path.join(ucd_dir, "DerivedAge.txt"))
    folding_path = os.path.join(ucd_dir, "CaseFolding.txt")
    pairs = {}
    for first, folded in read_one_to_one_folding(folding_path, ("C", "S")):
        if first > 0xFFFF or folded > 0xFFFF:
            continue
        if first in assigned and folded in assigned:
            pairs[first] = folded
    if DOTTED_CAPITAL_I in pairs:
        fail("U+0130 unexpectedly has a simple folding in this data")
    dotted = [folded for first, folded in read_one_to_one_folding(folding_path, ("T",))
              if first == DOTTED_CAPITAL_I]
    if dotted != [0x0069]:
        fail("CaseFolding.txt does not map U+0130 to U+0069 on a status T line")
    pairs[DOTTED_CAPITAL_I] = dotted[0]
    result = sorted(pairs.items())
    if len(result) != EXPECTED_PAIR_COUNT:
        fail("the rule gives %d pairs, the table must have exactly %d; the Unicode data does "
             "not give the expected table" % (len(result), EXPECTED_PAIR_COUNT))
    if result[0] != (0x0041, 0x0061) or result[-1] != (0xFF3A, 0xFF5A):
        fail("the table does not run from U+0041/U+0061 to U+FF3A/U+FF5A")
    return result


def render(pairs):
    lines = [
        "// Table of the engine's simple case-folding pairs {first, folded}, sorted by first.",
        "// GENERATED by tools/gen_case_table.py from CaseFolding.txt and DerivedAge.txt; do not edit.",
        "//",
        "// The pairs are the status C and S foldings of the Basic Multilingual Plane restricted to",
        "// characters assigned in Unicode 3.2 or earlier (both members), plus U+0130 -> U+0069,",
        "// whose folding proper is two code points. The restriction keeps the table, and so every",
        "// case-insensitive comparison made with it, the same whatever Unicode data the build host",
        "// has. Exactly %d pairs." % len(pairs),
        "",
        "constexpr int kCaseFoldingPairCountValue = %d;" % len(pairs),
        "",
        "constexpr char16_t kCaseFoldingPairs[kCaseFoldingPairCountValue][2] = {",
    ]
    for first, folded in pairs:
        lines.append("    {0x%04X, 0x%04X}," % (first, folded))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Generate the engine's Unicode case table.")
    parser.add_argument("--ucd", default=DEFAULT_UCD_DIR,
                        help="directory holding CaseFolding.txt and DerivedAge.txt")
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed table instead of writing it")
    args = parser.parse_args()

    missing = [name for name in ("CaseFolding.txt", "DerivedAge.txt")
               if not os.path.isfile(os.path.join(args.ucd, name))]
    if missing:
        message = "Unicode data not found in %s (%s)" % (args.ucd, ", ".join(missing))
        if args.check:
            print("note: %s; case table check skipped" % message)
            return 0
        fail(message)

    text = render(build_pairs(args.ucd))
    if args.check:
        try:
            with open(OUTPUT_PATH, encoding="utf-8", newline="") as handle:
                committed = handle.read()
        except OSError as error:
            fail("cannot read %s: %s" % (OUTPUT_PATH, error))
        if committed != text:
            fail("%s is out of date or edited by hand; run tools/gen_case_table.py"
                 % os.path.relpath(OUTPUT_PATH, REPO_ROOT))
        print("case table is current (%d pairs)" % EXPECTED_PAIR_COUNT)
        return 0

    with open(OUTPUT_PATH, "w", encoding="utf-8", newline="\n") as handle:
        handle.write(text)
    print("wrote %s (%d pairs)" % (os.path.relpath(OUTPUT_PATH, REPO_ROOT), EXPECTED_PAIR_COUNT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
