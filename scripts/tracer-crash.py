#!/usr/bin/env python3
"""test.sh's retry step: a failed unit whose only fault is LeakSanitizer's own tracer crash runs once more.

LeakSanitizer stops every thread and scans their memory from a tracer, and the tracer itself may
crash ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal error") on a range the
checker's runtime got wrong; the one cause known, its reading of thread-local blocks, is kept off in
cmake/VistroTests.cmake. That says nothing of the program, so such a unit runs once more, and the
output says so. A unit that also failed otherwise (a failed test function, a sanitizer's report) is
not run again, nor is any other failed unit.

Usage: tracer-crash.py REPORT STATUS -- CTEST...
REPORT is the run's CTest JUnit report and STATUS its exit status. CTEST is the CTest command that ran
it; the units to retry run through it once more with "-R ^(names)$ --output-junit REPORT.retry.xml".
Exits with the status the run ends with: STATUS while any unit failed otherwise; else 0 when the retry
passed every unit it was given, or the retry's failing status.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as tree

# The tracer's line, and LeakSanitizer's fatal error right after it, from the same process.
SIGNATURE = re.compile(
    r"^Tracer caught signal \d+: addr=0x[0-9a-f]+ pc=0x[0-9a-f]+ sp=0x[0-9a-f]+\n"
    r"==(\d+)==LeakSanitizer has encountered a fatal error\.$",
    re.MULTILINE,
)
# What fails a unit besides: QtTest's failed function or its totals (whichever survives CTest's cut of
# a long output), a sanitizer's report.
OTHER_FAULT = re.compile(r"^(FAIL!  : |Totals: \d+ passed, [1-9]|==\d+==ERROR: |\S+: runtime error: )",
                         re.MULTILINE)


def failed_units(report):
    """(name, output) of each failed unit of a JUnit report, in its order."""
    for case in tree.parse(report).getroot().iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            yield case.get("name"), case.findtext("system-out") or ""


def classify(report):
    """(names of failed units whose only fault is the tracer crash, names of the other failed units)."""
    crashed, other = [], []
    for name, output in failed_units(report):
        only_tracer = SIGNATURE.search(output) and not OTHER_FAULT.search(output)
        (crashed if only_tracer else other).append(name)
    return crashed, other


def passed_every(report, names):
    """Whether the JUnit report has each of names, run and passed."""
    try:
        cases = {case.get("name"): case for case in tree.parse(report).getroot().iter("testcase")}
    except (OSError, tree.ParseError):
        return False
    return all(name in cases and not any(cases[name].find(tag) is not None
                                         for tag in ("failure", "error", "skipped")) for name in names)


def retry(report, status, ctest):
    """Runs the units to retry once more; the status the run ends with."""
    try:
        crashed, other = classify(report)
    except tree.ParseError:
        return status  # a report cut short: nothing is known to be the tracer's
    if not crashed:
        return status
    print("test.sh: LeakSanitizer's tracer crashed at the exit of these units; running them once more:")
    for name in crashed:
        print("  " + name)
    sys.stdout.flush()
    # Whole names only: morphex/avi must not bring morphex/avifoo along.
    pattern = "^(%s)$" % "|".join(re.escape(name) for name in crashed)
    again = report + ".retry.xml"
    if os.path.exists(again):
        os.remove(again)
    retry_status = subprocess.run(ctest + ["-R", pattern, "--output-junit", again]).returncode
    # A CTest that ran none of them (a name it no longer knows) passes too: the report must show each.
    passed = retry_status == 0 and passed_every(again, crashed)
    print("test.sh: the units run once more %s." % ("passed" if passed else "failed"))
    if other:
        # Another unit's failure still fails the run.
        return status
    return 0 if passed else (retry_status or status)


def main(argv):
    if len(argv) < 4 or argv[3] != "--" or not argv[2].isdigit():
        print(__doc__.strip().split("\n\n")[2].split("\n")[0], file=sys.stderr)
        return 2
    report, status, ctest = argv[1], int(argv[2]), argv[4:]
    if status == 0 or not ctest or not os.path.exists(report):
        return status
    return retry(report, status, ctest)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
