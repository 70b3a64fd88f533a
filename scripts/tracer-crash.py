#!/usr/bin/env python3
"""test.sh's retry step: a failed unit whose only fault is LeakSanitizer's own tracer crash runs once more.

LeakSanitizer stops every thread and scans their memory from a tracer, and the tracer itself may
crash ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal error") on a range the
checker's runtime got wrong; the one cause known, its reading of thread-local blocks, is kept off in
cmake/VistroTests.cmake. That says nothing of the program, so such a unit runs once more, and the
output says so. A unit that also failed otherwise (a failed test function, a sanitizer's report, a
time-out before its end) is not run again, nor is any other failed unit; a unit that did not run (its
program missing, a required fixture failed) fails the run as it failed CTest's. Only units that ran
and passed, that skipped themselves, or whose only fault was the tracer crash and that pass when run
again count as passed.

CTest's own word on each unit comes first: its JUnit report writes a unit it timed out as any failure,
so the status it printed at the end of its run ("The following tests FAILED: ... (Timeout)") is read
too, and only a unit it marked "Failed" there is ever run again. A unit CTest timed out stays failed,
whatever its output says (a program it started may have had the tracer crash before the unit hung).

Usage: tracer-crash.py REPORT STATUS CONSOLE -- CTEST...
REPORT is the run's CTest JUnit report, STATUS its exit status and CONSOLE what that CTest printed (its
standard output). CTEST is the CTest command that ran
it; the units to retry run through it once more with "-R ^(names)$ --output-junit REPORT.retry.xml".
Exits with the status the run ends with: STATUS while any unit failed otherwise or did not run; else
0 when the retry's own report shows every unit it was given run and passed, or a failing status.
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
# QtTest's totals of a unit that ran all its functions and failed none. Without them the unit did not
# come to its end (killed at its time-out, say), and a tracer crash in its output was a program's it
# started: that says nothing of the rest of the unit.
ENDED_CLEAN = re.compile(r"^Totals: \d+ passed, 0 failed", re.MULTILINE)

# CTest's word on each unit, from its JUnit report (CTest 3.25): status "run" ran and passed; "fail"
# (with <failure>) failed, crashed or timed out, all written alike; "notrun" (with <skipped>) is a
# unit that skipped itself (SKIP_RETURN_CODE, which every unit of ours has: "SKIP_RETURN_CODE=77") or
# one that never ran: "Unable to find executable", "Fixture dependency failed" (a required fixture
# failed), "Required Files Missing"; "disabled" is a unit the preset leaves out. A unit that never ran
# fails the run, as it does CTest's status; anything CTest may write besides counts as a failure.
PASSED, SKIPPED, LEFT_OUT, FAILED = "passed", "skipped", "left out", "failed"
SELF_SKIP = "SKIP_RETURN_CODE="


def verdict(case):
    """PASSED, SKIPPED, LEFT_OUT or FAILED: what CTest made of the report's testcase."""
    status = case.get("status")
    faulted = case.find("failure") is not None or case.find("error") is not None
    skipped = case.find("skipped")
    if faulted:
        return FAILED
    if status == "run" and skipped is None:
        return PASSED
    if status == "notrun" and skipped is not None and skipped.get("message", "").startswith(SELF_SKIP):
        return SKIPPED
    if status == "disabled" and skipped is None:
        return LEFT_OUT
    return FAILED


# The list CTest prints at the end of a run: "  12 - e2e/firstrun (Failed)", one line a unit that it did
# not pass, with its own word: Failed, Timeout, Not Run, SEGFAULT, Subprocess aborted...
FAILED_LIST = "The following tests FAILED:"
FAILED_LINE = re.compile(r"^\s+\d+ - (.+) \(([^()]*)\)$")
# The one status of CTest's under which a unit may have failed through the tracer alone: it ran to an
# exit of its own with a failing code.
TRACER_STATUS = "Failed"


def ctest_statuses(console):
    """{name: CTest's status} of every unit its console output lists as not passed."""
    statuses, listing = {}, False
    for line in console.splitlines():
        if line.strip() == FAILED_LIST:
            listing = True
            continue
        if listing:
            match = FAILED_LINE.match(line)
            if not match:
                listing = False
                continue
            statuses[match.group(1)] = match.group(2)
    return statuses


def verdicts(report):
    """{name: (verdict, output)} of every unit of a JUnit report; raises OSError or ParseError."""
    return {case.get("name"): (verdict(case), case.findtext("system-out") or "")
            for case in tree.parse(report).getroot().iter("testcase")}


def only_tracer(case, status):
    """Whether a failed unit's only fault is the tracer crash at its end; status is CTest's word on it."""
    judged, output = case
    return (judged == FAILED and status == TRACER_STATUS and SIGNATURE.search(output) is not None
            and ENDED_CLEAN.search(output) is not None and not OTHER_FAULT.search(output))


def classify(report, console):
    """(names of failed units whose only fault is the tracer crash, names of the units that failed
    otherwise or never ran)."""
    statuses = ctest_statuses(console)
    crashed, other = [], []
    for name, case in verdicts(report).items():
        if case[0] == FAILED:
            (crashed if only_tracer(case, statuses.get(name)) else other).append(name)
    return crashed, other


def passed_every(report, names):
    """Whether the JUnit report has each of names, run and passed; False when it cannot be read."""
    try:
        cases = verdicts(report)
    except (OSError, tree.ParseError):
        return False
    return all(cases.get(name, (FAILED,))[0] == PASSED for name in names)


def retry(report, status, console, ctest):
    """Runs the units to retry once more; the status the run ends with."""
    try:
        with open(console, errors="replace") as f:
            crashed, other = classify(report, f.read())
    except (OSError, tree.ParseError):
        return status  # a report or console cut short or unreadable: nothing is known to be the tracer's
    if not crashed:
        return status
    print("test.sh: LeakSanitizer's tracer crashed at the exit of these units; running them once more:")
    for name in crashed:
        print("  " + name)
    # Before CTest's lines, which go straight to the same output.
    sys.stdout.flush()
    # Whole names only: morphex/avi must not bring morphex/avifoo along.
    pattern = "^(%s)$" % "|".join(re.escape(name) for name in crashed)
    # A report left by an earlier retry would speak for a CTest that writes none.
    again = report + ".retry.xml"
    if os.path.lexists(again):
        os.remove(again)
    retry_status = subprocess.run(ctest + ["-R", pattern, "--output-junit", again]).returncode
    # A CTest that ran none of them (a name it no longer knows) passes too: the report must show each.
    passed = retry_status == 0 and passed_every(again, crashed)
    print("test.sh: the units run once more %s." % ("passed" if passed else "failed"))
    if other:
        # The others still fail the run, whatever the retry gave.
        print("test.sh: these units failed otherwise or did not run, and fail the run:")
        for name in other:
            print("  " + name)
        return status
    return 0 if passed else (retry_status or status)


def main(argv):
    if len(argv) < 5 or argv[4] != "--" or not argv[2].isdigit():
        print(__doc__.strip().split("\n\n")[3].split("\n")[0], file=sys.stderr)
        return 2
    report, status, console, ctest = argv[1], int(argv[2]), argv[3], argv[5:]
    if status == 0 or not ctest or not os.path.exists(report):
        return status
    return retry(report, status, console, ctest)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
