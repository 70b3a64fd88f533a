#!/usr/bin/env python3
"""scripts/tracer-crash.py on JUnit reports made here: only LeakSanitizer's tracer crash is retried."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "tracer-crash.py")

TRACER = ("Tracer caught signal 11: addr=0x7f3a2c000000 pc=0x55d0c1e2a3b4 sp=0x7f3a1bffe0f0\n"
          "==4242==LeakSanitizer has encountered a fatal error.\n"
          "==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n")
PASSED = "PASS   : TestFirstRun::signsIn()\nTotals: 3 passed, 0 failed, 0 skipped\n"

# (row, [(test, failed, output)], expected names printed, expected exit code)
ROWS = [
    ("tracer crash after passing functions", [("e2e/firstrun", True, PASSED + TRACER)], ["e2e/firstrun"], 0),
    ("a real failure is not retried",
     [("e2e/firstrun", True, PASSED + TRACER), ("morphex/crashsafe", True, "FAIL!  : x() Compared values\n")],
     ["e2e/firstrun"], 1),
    ("a leak report is a failure", [("a/b", True, "==7==ERROR: LeakSanitizer: detected memory leaks\n")], [], 1),
    ("the tracer line alone is not the signature", [("a/b", True, TRACER.split("\n")[0] + "\n")], [], 1),
    ("the fatal error alone is not the signature", [("a/b", True, TRACER.split("\n", 1)[1])], [], 1),
    ("a passing test that printed it is left alone", [("a/b", False, TRACER)], [], 0),
    ("no failure", [("a/b", False, PASSED)], [], 0),
]


def report(cases):
    from xml.sax.saxutils import escape
    body = []
    for name, failed, output in cases:
        failure = '<failure message="Failed"/>' if failed else ""
        body.append('<testcase name="%s" classname="Vistro" time="1" status="%s">%s<system-out>%s</system-out>'
                    "</testcase>" % (name, "fail" if failed else "run", failure, escape(output)))
    return '<?xml version="1.0"?><testsuite name="Vistro">%s</testsuite>' % "".join(body)


def main():
    failures = 0
    for row, cases, names, code in ROWS:
        with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
            f.write(report(cases))
        try:
            run = subprocess.run([sys.executable, SCRIPT, f.name], capture_output=True, text=True)
        finally:
            os.unlink(f.name)
        got = (run.stdout.split(), run.returncode)
        if got != (names, code):
            failures += 1
            print("FAIL: %s: printed %s, exit %d; expected %s, exit %d" % (row, got[0], got[1], names, code))
    print("%d passed, %d failed" % (len(ROWS) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
