#!/usr/bin/env python3
"""test.sh's retry step (scripts/tracer-crash.py) on prepared CTest reports, with a CTest that runs
prepared units (retry_ctest.py): only LeakSanitizer's tracer crash is run again, by its whole name,
and a passing retry never hides another unit's failure."""
import json
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "tracer-crash.py")
CTEST = [sys.executable, os.path.join(HERE, "retry_ctest.py"), "--preset", "asan", "--timeout", "300"]

TRACER = ("Tracer caught signal 11: addr=0x7f3a2c000000 pc=0x55d0c1e2a3b4 sp=0x7f3a1bffe0f0\n"
          "==4242==LeakSanitizer has encountered a fatal error.\n"
          "==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n")
PASSED = "PASS   : TestFirstRun::signsIn()\nTotals: 3 passed, 0 failed, 0 skipped, 0 blacklisted, 5ms\n"
CRASH = (True, PASSED + TRACER)
FAILED = (True, "FAIL!  : TestX::x() Compared values are not the same\nTotals: 1 passed, 1 failed\n")

# (row, {unit: (failed, output)} of the run, the run's status,
#  {unit: passes when run again} of every unit CTest knows,
#  units listed to run again, units CTest ran again, the final word ("passed"/"failed", None: no retry),
#  the status the run ends with)
ROWS = [
    ("tracer crash after passing functions: the retry passes the run",
     {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": True, "e2e/tilebar": True},
     ["e2e/firstrun"], ["e2e/firstrun"], "passed", 0),
    ("a retry that fails fails the run",
     {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": False}, ["e2e/firstrun"], ["e2e/firstrun"], "failed", 8),
    ("a real failure of another unit fails the run though the retry passes",
     {"e2e/firstrun": CRASH, "morphex/crashsafe": FAILED}, 8, {"e2e/firstrun": True, "morphex/crashsafe": False},
     ["e2e/firstrun"], ["e2e/firstrun"], "passed", 8),
    ("units whose names hold a crashed one's are not run with it",
     {"morphex/avi": CRASH, "e2e/firstrun": CRASH, "morphex/avifoo": (False, PASSED)}, 8,
     {"morphex/avi": True, "morphex/avifoo": False, "e2e/firstrun": True, "old/e2e/firstrun": False},
     ["morphex/avi", "e2e/firstrun"], ["morphex/avi", "e2e/firstrun"], "passed", 0),
    ("one of two crashed units failing again fails the run",
     {"morphex/avi": CRASH, "e2e/firstrun": CRASH}, 8, {"morphex/avi": True, "e2e/firstrun": False},
     ["morphex/avi", "e2e/firstrun"], ["morphex/avi", "e2e/firstrun"], "failed", 8),
    ("a retry that runs none of them fails",
     {"e2e/firstrun": CRASH}, 8, {}, ["e2e/firstrun"], [], "failed", 8),
    ("a failed function beside the tracer crash is not run again",
     {"e2e/firstrun": (True, "FAIL!  : TestFirstRun::records() Compared values\n" + TRACER)}, 8,
     {"e2e/firstrun": True}, [], [], None, 8),
    ("failures in the totals count though the failed function's line was cut",
     {"e2e/firstrun": (True, "[...]\nTotals: 2 passed, 1 failed, 0 skipped, 0 blacklisted, 9ms\n" + TRACER)}, 8,
     {"e2e/firstrun": True}, [], [], None, 8),
    ("a sanitizer's report beside the tracer crash is not run again",
     {"a/b": (True, "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020\n" + TRACER)}, 8,
     {"a/b": True}, [], [], None, 8),
    ("a leak report is a failure",
     {"a/b": (True, "==7==ERROR: LeakSanitizer: detected memory leaks\n")}, 8, {"a/b": True}, [], [], None, 8),
    ("the tracer line alone is not the signature",
     {"a/b": (True, TRACER.split("\n")[0] + "\n")}, 8, {"a/b": True}, [], [], None, 8),
    ("the fatal error alone is not the signature",
     {"a/b": (True, TRACER.split("\n", 1)[1])}, 8, {"a/b": True}, [], [], None, 8),
    ("a passing unit that printed it is left alone",
     {"a/b": (False, TRACER), "c/d": FAILED}, 8, {"a/b": True, "c/d": True}, [], [], None, 8),
    ("a run that passed runs nothing again", {"e2e/firstrun": CRASH}, 0, {"e2e/firstrun": False}, [], [], None, 0),
]


def report(cases):
    body = []
    for name, (failed, output) in cases.items():
        failure = '<failure message="Failed"/>' if failed else ""
        body.append('<testcase name=%s classname="Vistro" time="1" status="%s">%s<system-out>%s</system-out>'
                    "</testcase>" % (quoteattr(name), "fail" if failed else "run", failure, escape(output)))
    return '<?xml version="1.0"?><testsuite name="Vistro">%s</testsuite>' % "".join(body)


def expected_output(listed, ran, word):
    if word is None:
        return ""
    return ("test.sh: LeakSanitizer's tracer crashed at the exit of these units; running them once more:\n"
            + "".join("  %s\n" % name for name in listed) + "".join("ran %s\n" % name for name in ran)
            + "test.sh: the units run once more %s.\n" % word)


def check(row, cases, status, again, listed, ran, word, final, folder):
    """What differs from the row's expectations, empty when nothing."""
    path = os.path.join(folder, "run.junit.xml")
    with open(path, "w") as f:
        f.write(report(cases))
    log = os.path.join(folder, "ctest.json")
    if os.path.exists(log):
        os.remove(log)
    env = dict(os.environ, RETRY_CTEST_LOG=log, RETRY_CTEST_UNITS=json.dumps(again))
    run = subprocess.run([sys.executable, SCRIPT, path, str(status), "--"] + CTEST, capture_output=True,
                         text=True, env=env)
    faults = []
    if run.returncode != final:
        faults.append("ended with %d, expected %d" % (run.returncode, final))
    if run.stdout != expected_output(listed, ran, word):
        faults.append("printed %r, expected %r" % (run.stdout, expected_output(listed, ran, word)))
    if listed:
        # The run's own CTest command, with the retry's selection and a report of its own.
        args = json.load(open(log)) if os.path.exists(log) else []
        if args[:len(CTEST) - 2] != CTEST[2:] or args[-2:] != ["--output-junit", path + ".retry.xml"]:
            faults.append("CTest ran as %s" % args)
    elif os.path.exists(log):
        faults.append("CTest ran again")
    return faults


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for row in ROWS:
            faults = check(*row, folder)
            if faults:
                failures += 1
                print("FAIL: %s: %s" % (row[0], "; ".join(faults)))
    print("%d passed, %d failed" % (len(ROWS) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
