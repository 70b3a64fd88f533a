#!/usr/bin/env python3
"""Which failed tests of a CTest JUnit report failed only as LeakSanitizer's own tracer crashes.

LeakSanitizer stops every thread and reads them from a tracer; when a thread is still ending as the
process exits, the tracer itself may crash ("Tracer caught signal 11", then "LeakSanitizer has
encountered a fatal error"). That says nothing of the program, so test.sh runs such a test once more.
Nothing else is retried.

Usage: tracer-crash.py REPORT
Prints the names of the failed tests whose output carries that signature, one a line. Exits 0 when
every failed test does (a retry may then pass the run), 1 when some failed test does not.
"""
import re
import sys
import xml.etree.ElementTree as tree

# The tracer's line, and LeakSanitizer's fatal error right after it, from the same process.
SIGNATURE = re.compile(
    r"^Tracer caught signal \d+: addr=0x[0-9a-f]+ pc=0x[0-9a-f]+ sp=0x[0-9a-f]+\n"
    r"==(\d+)==LeakSanitizer has encountered a fatal error\.$",
    re.MULTILINE,
)


def classify(report):
    """(names of failed tests with the signature, names of the other failed tests)."""
    crashed, other = [], []
    for case in tree.parse(report).getroot().iter("testcase"):
        if case.find("failure") is None and case.find("error") is None:
            continue
        output = case.findtext("system-out") or ""
        (crashed if SIGNATURE.search(output) else other).append(case.get("name"))
    return crashed, other


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().split("\n\n")[2], file=sys.stderr)
        return 2
    crashed, other = classify(sys.argv[1])
    for name in crashed:
        print(name)
    return 0 if not other else 1


if __name__ == "__main__":
    sys.exit(main())
