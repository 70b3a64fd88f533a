#!/usr/bin/env python3
"""test.sh's retry step (scripts/tracer-crash.py) on prepared CTest reports, with a CTest that runs
prepared units (retry_ctest.py): only LeakSanitizer's tracer crash is run again, by its whole name;
a passing retry never hides another unit's failure, nor a unit that did not run; only the retry's own
report, run and passed, passes it.

Usage: tst_tracercrash.py [CMAKE CTEST]: given CMake's commands, it first holds the stand-in's
reports and statuses to a real CTest's, one unit of each kind."""
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as tree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing of it in the source tree
import retry_ctest  # noqa: E402  (beside this file)
from xml.sax.saxutils import escape, quoteattr  # noqa: E402
import importlib.util  # noqa: E402

SCRIPT = os.path.join(HERE, "..", "..", "scripts", "tracer-crash.py")
_spec = importlib.util.spec_from_file_location("tracer_crash", SCRIPT)
tracer_crash = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(tracer_crash)
CTEST = [sys.executable, os.path.join(HERE, "retry_ctest.py"), "--preset", "asan", "--timeout", "300"]

TRACER = ("Tracer caught signal 11: addr=0x7f3a2c000000 pc=0x55d0c1e2a3b4 sp=0x7f3a1bffe0f0\n"
          "==4242==LeakSanitizer has encountered a fatal error.\n"
          "==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n")
PASSED = "PASS   : TestFirstRun::signsIn()\nTotals: 3 passed, 0 failed, 0 skipped, 0 blacklisted, 5ms\n"
CRASH = ("failed", PASSED + TRACER)
FAILED = ("failed", "FAIL!  : TestX::x() Compared values are not the same\nTotals: 1 passed, 1 failed\n")
NOT_BUILT = ("not built", "")
FIXTURE_FAILED = ("fixture failed", "")
RETRY = "test.sh: LeakSanitizer's tracer crashed at the exit of these units; running them once more:\n"
OTHERS = "test.sh: these units failed otherwise or did not run, and fail the run:\n"


def row(name, run, status, again, listed, ran, word, final, others=(), report="", stale=False, also=None,
        cut=False, console=""):
    """A case: the run's units {name: (kind, output)} (kinds of retry_ctest.KINDS) and its status,
    {unit: what CTest makes of it when run again} of every unit CTest knows, the units listed to run
    again, those CTest ran again, the final word ("passed"/"failed", None: no retry), the status the
    run ends with, the units named as failing it besides. report: how the retry's CTest writes its
    report (retry_ctest.py); stale: an earlier retry's report, passing every unit, lies in its place;
    also: units the retry's CTest runs besides those selected (RETRY_CTEST_ALSO); cut: the run's report is
    cut short; console: "none" when the run's CTest printed no closing list."""
    return dict(name=name, run=run, status=status, again=again, listed=listed, ran=ran, word=word, final=final,
                others=list(others), report=report, stale=stale, also=also or {}, cut=cut, console=console)


# Kinds no CTest of ours writes, as a later CTest might: a status of its own, and one with <skipped>.
ODD_KINDS = {"unknown": '<testcase name=%s classname=%s time="1" status="interrupted"><system-out>%s</system-out>'
                        '</testcase>',
             "unknown skipped": '<testcase name=%s classname=%s time="1" status="interrupted"><skipped message="x"/>'
                                '<system-out>%s</system-out></testcase>'}


def run_case(name, kind, output):
    if kind in ODD_KINDS:
        return ODD_KINDS[kind] % (quoteattr(name), quoteattr(name), escape(output))
    return retry_ctest.testcase(name, kind, output)


ROWS = [
    row("tracer crash after passing functions: the retry passes the run",
        {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": True, "e2e/tilebar": True},
        ["e2e/firstrun"], ["e2e/firstrun"], "passed", 0),
    row("a retry that fails fails the run",
        {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": False}, ["e2e/firstrun"], ["e2e/firstrun"], "failed", 8),
    row("a real failure of another unit fails the run though the retry passes",
        {"e2e/firstrun": CRASH, "morphex/crashsafe": FAILED}, 8, {"e2e/firstrun": True, "morphex/crashsafe": False},
        ["e2e/firstrun"], ["e2e/firstrun"], "passed", 8, others=["morphex/crashsafe"]),
    row("units whose names hold a crashed one's are not run with it",
        {"morphex/avi": CRASH, "e2e/firstrun": CRASH, "morphex/avifoo": ("passed", PASSED)}, 8,
        {"morphex/avi": True, "morphex/avifoo": False, "e2e/firstrun": True, "old/e2e/firstrun": False},
        ["morphex/avi", "e2e/firstrun"], ["morphex/avi", "e2e/firstrun"], "passed", 0),
    row("one of two crashed units failing again fails the run",
        {"morphex/avi": CRASH, "e2e/firstrun": CRASH}, 8, {"morphex/avi": True, "e2e/firstrun": False},
        ["morphex/avi", "e2e/firstrun"], ["morphex/avi", "e2e/firstrun"], "failed", 8),
    row("a retry that runs none of them fails",
        {"e2e/firstrun": CRASH}, 8, {}, ["e2e/firstrun"], [], "failed", 8),
    # The retry's own report is the only word on it.
    row("a retry that writes no report fails",
        {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": True}, ["e2e/firstrun"], ["e2e/firstrun"], "failed", 8,
        report="none"),
    row("a retry report cut short fails",
        {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": True}, ["e2e/firstrun"], ["e2e/firstrun"], "failed", 8,
        report="cut"),
    row("an earlier retry's report does not speak for one that wrote none",
        {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": True}, ["e2e/firstrun"], ["e2e/firstrun"], "failed", 8,
        report="none", stale=True),
    row("a fixture the retry runs along that fails fails the run",
        {"x/a": CRASH}, 8, {"x/a": True}, ["x/a"], ["x/a", "x/cleanup"], "failed", 8, also={"x/cleanup": False}),
    row("a unit that skips itself when run again has not passed",
        {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": "skip code"}, ["e2e/firstrun"], ["e2e/firstrun"], "failed",
        8),
    # Units CTest did not pass, beside a tracer crash: only what ran and passed, or skipped itself, passes.
    row("a unit whose program was never built fails the run",
        {"e2e/firstrun": CRASH, "morphex/avi": NOT_BUILT}, 8, {"e2e/firstrun": True, "morphex/avi": "not built"},
        ["e2e/firstrun"], ["e2e/firstrun"], "passed", 8, others=["morphex/avi"]),
    row("a failed required fixture and the units that need it fail the run",
        {"e2e/firstrun": CRASH, "x/setup": FAILED, "x/a": FIXTURE_FAILED, "x/b": FIXTURE_FAILED}, 8,
        {"e2e/firstrun": True}, ["e2e/firstrun"], ["e2e/firstrun"], "passed", 8, others=["x/setup", "x/a", "x/b"]),
    row("the units of a fixture that only crashed the tracer never ran: they fail the run",
        {"x/setup": CRASH, "x/a": FIXTURE_FAILED}, 8, {"x/setup": True, "x/a": True},
        ["x/setup"], ["x/setup"], "passed", 8, others=["x/a"]),
    row("a time-out fails the run",
        {"e2e/firstrun": CRASH, "morphex/big": ("timeout", "PASS   : TestBig::first()\n")}, 8,
        {"e2e/firstrun": True, "morphex/big": True}, ["e2e/firstrun"], ["e2e/firstrun"], "passed", 8,
        others=["morphex/big"]),
    row("a unit killed at its time-out after a program it started crashed the tracer is not run again",
        {"e2e/firstrun": ("timeout", "PASS   : TestFirstRun::signsIn()\n" + TRACER)}, 8, {"e2e/firstrun": True},
        [], [], None, 8),
    row("a unit that hung after clean totals and a program's tracer crash is CTest's time-out: not run again",
        {"e2e/firstrun": ("timeout", PASSED + TRACER)}, 8, {"e2e/firstrun": True}, [], [], None, 8),
    row("a time-out beside a tracer crash fails the run though the crash's retry passes",
        {"e2e/firstrun": CRASH, "e2e/tilebar": ("timeout", PASSED + TRACER)}, 8,
        {"e2e/firstrun": True, "e2e/tilebar": True}, ["e2e/firstrun"], ["e2e/firstrun"], "passed", 8,
        others=["e2e/tilebar"]),
    row("a unit CTest's closing list leaves out is not known to be the tracer's",
        {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": True}, [], [], None, 8, console="none"),
    row("a unit whose status CTest leaves unknown fails the run",
        {"e2e/firstrun": CRASH, "a/b": ("unknown", PASSED)}, 8, {"e2e/firstrun": True, "a/b": True},
        ["e2e/firstrun"], ["e2e/firstrun"], "passed", 8, others=["a/b"]),
    row("an unknown status that CTest skipped is no unit skipping itself",
        {"a/b": ("unknown skipped", PASSED), "c/d": FAILED}, 8, {"a/b": True}, [], [], None, 8),
    row("units that skipped themselves or that the preset leaves out pass",
        {"e2e/firstrun": CRASH, "trellis/alsaudev": ("skip code", "Skipped: needs umockdev\n"),
         "keelson/log": ("disabled", "")}, 8, {"e2e/firstrun": True}, ["e2e/firstrun"], ["e2e/firstrun"], "passed", 0),
    # What the unit's output says.
    row("a failed function beside the tracer crash is not run again",
        {"e2e/firstrun": ("failed", "FAIL!  : TestFirstRun::records() Compared values\n" + TRACER)}, 8,
        {"e2e/firstrun": True}, [], [], None, 8),
    row("failures in the totals count though the failed function's line was cut",
        {"e2e/firstrun": ("failed", "[...]\nTotals: 2 passed, 1 failed, 0 skipped, 0 blacklisted, 9ms\n" + TRACER)},
        8, {"e2e/firstrun": True}, [], [], None, 8),
    row("a sanitizer's report beside the tracer crash is not run again",
        {"a/b": ("failed", "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020\n" + PASSED + TRACER)},
        8, {"a/b": True}, [], [], None, 8),
    row("a leak report is a failure",
        {"a/b": ("failed", PASSED + "==7==ERROR: LeakSanitizer: detected memory leaks\n")}, 8, {"a/b": True},
        [], [], None, 8),
    row("the tracer line alone is not the signature",
        {"a/b": ("failed", PASSED + TRACER.split("\n")[0] + "\n")}, 8, {"a/b": True}, [], [], None, 8),
    row("the fatal error alone is not the signature",
        {"a/b": ("failed", PASSED + TRACER.split("\n", 1)[1])}, 8, {"a/b": True}, [], [], None, 8),
    row("a passing unit that printed it is left alone",
        {"a/b": ("passed", PASSED + TRACER), "c/d": FAILED}, 8, {"a/b": True, "c/d": True}, [], [], None, 8),
    row("a run report cut short runs nothing again", {"e2e/firstrun": CRASH}, 8, {"e2e/firstrun": True}, [], [], None,
        8, cut=True),
    row("a run that passed runs nothing again", {"e2e/firstrun": CRASH}, 0, {"e2e/firstrun": False}, [], [], None, 0),
]


def expected_output(case):
    if case["word"] is None:
        return ""
    others = "".join("  %s\n" % name for name in case["others"])
    return (RETRY + "".join("  %s\n" % name for name in case["listed"])
            + "".join("ran %s\n" % name for name in case["ran"])
            + "test.sh: the units run once more %s.\n" % case["word"] + (OTHERS + others if others else ""))


def check(case, folder):
    """What differs from the row's expectations, empty when nothing."""
    path = os.path.join(folder, "run.junit.xml")
    text = retry_ctest.junit(run_case(name, kind, output) for name, (kind, output) in case["run"].items())
    with open(path, "w") as f:
        f.write(text[:len(text) // 2] if case["cut"] else text)
    # CTest's closing list; a kind it does not know, it lists as "Failed".
    console = os.path.join(folder, "run.console.txt")
    kinds = {name: kind if kind in retry_ctest.KINDS else "failed" for name, (kind, _) in case["run"].items()}
    with open(console, "w") as f:
        f.write("" if case["console"] == "none" else retry_ctest.console(kinds))
    again = path + ".retry.xml"
    if os.path.exists(again):
        os.remove(again)
    if case["stale"]:
        with open(again, "w") as f:
            f.write(retry_ctest.junit(retry_ctest.testcase(name, "passed") for name in case["again"]))
    log = os.path.join(folder, "ctest.json")
    if os.path.exists(log):
        os.remove(log)
    # The script's lines and CTest's share one output, as in test.sh; a caller's PYTHONUNBUFFERED must
    # not hide a missing flush.
    env = dict(os.environ, RETRY_CTEST_LOG=log, RETRY_CTEST_UNITS=json.dumps(case["again"]),
               RETRY_CTEST_REPORT=case["report"], RETRY_CTEST_ALSO=json.dumps(case["also"]))
    env.pop("PYTHONUNBUFFERED", None)
    run = subprocess.run([sys.executable, SCRIPT, path, str(case["status"]), console, "--"] + CTEST,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    faults = []
    if run.returncode != case["final"]:
        faults.append("ended with %d, expected %d" % (run.returncode, case["final"]))
    if run.stdout != expected_output(case):
        faults.append("printed %r, expected %r" % (run.stdout, expected_output(case)))
    if run.stderr:
        faults.append("wrote %r on stderr" % run.stderr)
    if case["listed"]:
        # The run's own CTest command, with the retry's selection and a report of its own.
        args = json.load(open(log)) if os.path.exists(log) else []
        if args[:len(CTEST) - 2] != CTEST[2:] or args[-2:] != ["--output-junit", again]:
            faults.append("CTest ran as %s" % args)
    elif os.path.exists(log):
        faults.append("CTest ran again")
    return faults


# A unit of each kind for a real CTest, named as its kind with "_" for " ".
CTEST_PROJECT = """cmake_minimum_required(VERSION 3.16)
project(kinds NONE)
enable_testing()
set(py "%s")
add_test(NAME passed COMMAND ${py} -c "pass")
add_test(NAME failed COMMAND ${py} -c "raise SystemExit(1)")
add_test(NAME timeout COMMAND ${py} -c "import time; time.sleep(60)")
set_tests_properties(timeout PROPERTIES TIMEOUT 1)
add_test(NAME not_built COMMAND ${CMAKE_BINARY_DIR}/tst_never_built)
add_test(NAME setup COMMAND ${py} -c "raise SystemExit(1)")
set_tests_properties(setup PROPERTIES FIXTURES_SETUP x)
add_test(NAME fixture_failed COMMAND ${py} -c "pass")
set_tests_properties(fixture_failed PROPERTIES FIXTURES_REQUIRED x)
add_test(NAME skip_code COMMAND ${py} -c "raise SystemExit(77)")
set_tests_properties(skip_code PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME disabled COMMAND ${py} -c "pass")
set_tests_properties(disabled PROPERTIES DISABLED ON)
"""


def shape(case):
    """A testcase's status and the elements before its output, with their attributes."""
    return case.get("status"), [(e.tag, e.attrib) for e in case if e.tag != "system-out"]


def ctest_differs(cmake, ctest, folder):
    """Where this CTest's report or status differs from the stand-in's, for each kind of unit alone."""
    source, build = os.path.join(folder, "kinds"), os.path.join(folder, "kinds-build")
    os.makedirs(source)
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write(CTEST_PROJECT % sys.executable)
    subprocess.run([cmake, "-S", source, "-B", build], check=True, capture_output=True)
    faults = []
    for kind in retry_ctest.KINDS:
        name = kind.replace(" ", "_")
        report = os.path.join(folder, name + ".xml")
        run = subprocess.run([ctest, "--test-dir", build, "-R", "^%s$" % name, "--output-junit", report],
                             capture_output=True, text=True)
        real = [shape(c) for c in tree.parse(report).getroot().iter("testcase") if c.get("name") == name]
        ours = shape(tree.fromstring(retry_ctest.testcase(name, kind)))
        if real != [ours] or run.returncode != retry_ctest.fails([kind]):
            faults.append("%s: CTest wrote %s and ended with %d, the stand-in %s and %d"
                          % (kind, real, run.returncode, ours, retry_ctest.fails([kind])))
        # The closing list as the script reads it.
        listed = tracer_crash.ctest_statuses(run.stdout).get(name)
        stand_in = tracer_crash.ctest_statuses(retry_ctest.console({name: kind})).get(name)
        if listed != stand_in:
            faults.append("%s: CTest listed %s, the stand-in %s" % (kind, listed, stand_in))
    return faults


def main(argv):
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        # The stand-in's reports are a real CTest's (CMake's own, given by the test's registration).
        if len(argv) == 3:
            for fault in ctest_differs(argv[1], argv[2], folder):
                failures += 1
                print("FAIL: the stand-in is not CTest: " + fault)
        for case in ROWS:
            faults = check(case, folder)
            if faults:
                failures += 1
                print("FAIL: %s: %s" % (case["name"], "; ".join(faults)))
    print("%d passed, %d failed" % (len(ROWS) + len(retry_ctest.KINDS) * (len(argv) == 3) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
