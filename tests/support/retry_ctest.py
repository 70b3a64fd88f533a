#!/usr/bin/env python3
"""A CTest for tst_tracercrash.py's retries: runs the prepared units that -R selects, as CTest would.

The units are the JSON object in RETRY_CTEST_UNITS, name -> whether it passes when run again. -R
selects by a search, unanchored, as CTest's does; --output-junit names the report, which lists the
units run. The command line goes to the file RETRY_CTEST_LOG as JSON, and the names run to stdout.
Exits 8, as CTest does, when a unit run fails, and 0 otherwise, also when it ran none.
"""
import json
import os
import re
import sys
from xml.sax.saxutils import quoteattr


def option(args, name):
    return args[args.index(name) + 1] if name in args else None


def main():
    args = sys.argv[1:]
    with open(os.environ["RETRY_CTEST_LOG"], "w") as log:
        json.dump(args, log)
    units = json.loads(os.environ["RETRY_CTEST_UNITS"])
    pattern = option(args, "-R")
    run = {name: passes for name, passes in units.items() if pattern is None or re.search(pattern, name)}
    cases = []
    for name, passes in run.items():
        print("ran " + name)
        failure = "" if passes else '<failure message="Failed"/>'
        cases.append('<testcase name=%s status="%s">%s<system-out>Totals: 1 passed, %d failed</system-out>'
                     "</testcase>" % (quoteattr(name), "run" if passes else "fail", failure, 0 if passes else 1))
    junit = option(args, "--output-junit")
    if junit:
        with open(junit, "w") as f:
            f.write('<?xml version="1.0"?><testsuite name="Vistro">%s</testsuite>' % "".join(cases))
    return 0 if all(run.values()) else 8


if __name__ == "__main__":
    sys.exit(main())
