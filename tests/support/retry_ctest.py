#!/usr/bin/env python3
"""A CTest for tst_tracercrash.py's retries: runs the prepared units that -R selects, as CTest would.

The units are the JSON object in RETRY_CTEST_UNITS, name -> what CTest makes of it when it runs
again: a kind of KINDS (true and false stand for "passed" and "failed"). -R selects by a search,
unanchored, as CTest's does; --output-junit names the report, which lists the units run, each
written as CTest writes that kind. RETRY_CTEST_ALSO, an object of the same form, holds units run
besides whatever -R selects, as CTest runs the fixtures a selected unit requires.
RETRY_CTEST_REPORT=none writes no report, =cut one cut short.
The command line goes to the file RETRY_CTEST_LOG as JSON, and the names run to stdout.
Exits 8, as CTest does, when a unit run failed or did not run, and 0 otherwise, also when it ran none.
"""
import json
import os
import re
import sys
from xml.sax.saxutils import escape, quoteattr

# How CTest 3.25 writes each kind of unit in its JUnit report: (the testcase's status, the element
# before its output, the output CTest gives a unit that never started, whether CTest's status fails,
# the word CTest prints after the unit's name in its closing list of units that failed, if it lists it
# there). A time-out is written as any failure in the report, and only the closing list tells it
# apart; a unit that skips itself (SKIP_RETURN_CODE, in every unit of ours) as one that never ran, but
# with a message of its own. tst_tracercrash.py holds a real CTest's reports and lists to these.
KINDS = {
    "passed": ("run", "", None, False, None),
    "failed": ("fail", '<failure message=""/>', None, True, "Failed"),
    "timeout": ("fail", '<failure message=""/>', None, True, "Timeout"),
    "not built": ("notrun", '<skipped message="Unable to find executable"/>',
                  "Unable to find executable: /build/tests/x/tst_x", True, "Not Run"),
    "fixture failed": ("notrun", '<skipped message="Fixture dependency failed"/>',
                       "Failed test dependencies: x/setup", True, "Not Run"),
    "skip code": ("notrun", '<skipped message="SKIP_RETURN_CODE=77"/>', None, False, None),
    "disabled": ("disabled", "", "Disabled", False, None),
}


def kind_of(value):
    return {True: "passed", False: "failed"}.get(value, value)


def testcase(name, kind, output=""):
    """The unit as CTest's JUnit report has it."""
    status, element, fixed, _, _ = KINDS[kind]
    return '<testcase name=%s classname=%s time="1" status="%s">%s<system-out>%s</system-out></testcase>' % (
        quoteattr(name), quoteattr(name), status, element, escape(output if fixed is None else fixed))


def junit(cases):
    return '<?xml version="1.0" encoding="UTF-8"?><testsuite name="Vistro">%s</testsuite>' % "".join(cases)


def console(units):
    """CTest's closing list of the units (name -> kind) that it did not pass, as it prints it."""
    failed = [(name, KINDS[kind][4]) for name, kind in units.items() if KINDS[kind][4]]
    if not failed:
        return "100% tests passed, 0 tests failed\n"
    return ("\nThe following tests FAILED:\n" + "".join("\t%3d - %s (%s)\n" % (number, name, word)
                                                       for number, (name, word) in enumerate(failed, 1))
            + "Errors while running CTest\n")


def fails(kinds):
    """CTest's exit status after running units of these kinds."""
    return 8 if any(KINDS[kind][3] for kind in kinds) else 0


def option(args, name):
    return args[args.index(name) + 1] if name in args else None


def main():
    args = sys.argv[1:]
    with open(os.environ["RETRY_CTEST_LOG"], "w") as log:
        json.dump(args, log)
    units = json.loads(os.environ["RETRY_CTEST_UNITS"])
    pattern = option(args, "-R")
    run = {name: kind_of(value) for name, value in units.items() if pattern is None or re.search(pattern, name)}
    if run:
        also = json.loads(os.environ.get("RETRY_CTEST_ALSO", "{}"))
        run.update((name, kind_of(value)) for name, value in also.items())
    cases = []
    for name, kind in run.items():
        print("ran " + name)
        passed = kind == "passed"
        cases.append(testcase(name, kind, "Totals: %d passed, %d failed\n" % (passed, not passed)))
    path = option(args, "--output-junit")
    written = os.environ.get("RETRY_CTEST_REPORT", "")
    if path and written != "none":
        text = junit(cases)
        with open(path, "w") as f:
            f.write(text[:len(text) // 2] if written == "cut" else text)
    return fails(run.values())


if __name__ == "__main__":
    sys.exit(main())
