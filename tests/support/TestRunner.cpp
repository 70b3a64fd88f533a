// The entry point of every test program but the few with a main of their own: runs the unit the
// program is built for (TestMain.h) among the units it links, tells CTest when the unit skipped
// every test it has, and fails a unit that ran none.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "TestMain.h"

// The program's unit, from the one source vistro_add_test writes for each program.
extern const char vistroTestUnit[];

namespace {

std::map<std::string, vistro::test::UnitMain>& units()
{
    static std::map<std::string, vistro::test::UnitMain> all;
    return all;
}

// "/src/tests/keelson/tst_singleton.cpp" -> "singleton"
std::string unitName(const char* sourceFile)
{
    std::string name = sourceFile;
    name.erase(0, name.find_last_of('/') + 1);
    name.erase(name.find_last_of('.'));
    if (name.rfind("tst_", 0) == 0) {
        name.erase(0, 4);
    }
    return name;
}

std::string readAll(int fd)
{
    std::string text;
    char chunk[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n) {
        text.append(chunk, size_t(n));
    }
    return text;
}

// QtTest's code for a unit that ran nothing would be 0; a failure's code counts failures.
constexpr int kRanNothingCode = 1;

// Runs the unit as CTest starts it (no arguments), with QtTest's plain report on standard output as
// always and a TAP report, which names each test and row with its verdict, into a memory file. A QSKIP
// passes, so a unit that skipped everything would read as passed: it returns VISTRO_TEST_SKIP_CODE
// instead, which CTest shows as skipped (SKIP_RETURN_CODE, cmake/VistroTests.cmake), and lists the
// reasons. A unit that ran any test or row (passed, or failed as expected) stands as QtTest returns
// it. QtTest reports initTestCase and cleanupTestCase as tests of their own: they count only when
// initTestCase skips, which skips the whole unit. A unit in which they are all that ran (its test
// functions are not slots) would pass having tested nothing: it fails.
int runWhole(vistro::test::UnitMain unit, char* program)
{
    const int report = memfd_create("qtest-tap", MFD_CLOEXEC);
    if (report < 0) {
        std::perror("memfd_create: the unit's skips go unreported");
        char* argv[] = {program, nullptr};
        return unit(1, argv);
    }
    std::string tap = "/proc/self/fd/" + std::to_string(report) + ",tap";
    char plain[] = "-,txt";
    char option[] = "-o";
    char* argv[] = {program, option, plain, option, &tap[0], nullptr};
    const int status = unit(5, argv);
    const std::string text = readAll(report);
    close(report);

    bool skippedAll = false;
    int ran = 0;
    std::set<std::string> reasons;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // "ok 3 - name(row)", "ok 3 - name() # SKIP reason", "not ok 4 - name() # TODO expected failure"
        if (line.rfind("not ", 0) == 0) {
            line.erase(0, 4);
        }
        if (line.rfind("ok ", 0) != 0 || line.find(" - ") == std::string::npos) {
            continue;
        }
        line.erase(0, line.find(" - ") + 3);
        const size_t skip = line.find(" # SKIP");
        const std::string name = line.substr(0, line.find(" # "));
        if (skip != std::string::npos) {
            std::string reason = line.substr(skip + 7);
            reason.erase(0, reason.find_first_not_of(' '));
            reasons.insert(reason);
            skippedAll = skippedAll || name == "initTestCase()";
        } else if (name != "initTestCase()" && name != "cleanupTestCase()") {
            ++ran;
        }
    }
    if (status != 0 || (ran > 0 && !skippedAll)) {
        return status;
    }
    if (reasons.empty()) {
        // Nothing ran and nothing skipped: the class has no test function that QtTest can see.
        std::printf("FAIL!  : %s ran no test function, only QtTest's own initTestCase and cleanupTestCase: "
                    "are its tests declared under \"private slots:\"?\n",
                    vistroTestUnit);
        return kRanNothingCode;
    }
    std::printf("Every test of %s skipped (exit code %d, which CTest shows as skipped):\n", vistroTestUnit,
                VISTRO_TEST_SKIP_CODE);
    for (const std::string& reason : reasons) {
        std::printf("Skipped: %s\n", reason.c_str());
    }
    return VISTRO_TEST_SKIP_CODE;
}

} // namespace

namespace vistro::test {

bool registerUnit(const char* sourceFile, UnitMain main)
{
    if (!units().emplace(unitName(sourceFile), main).second) {
        std::fprintf(stderr, "two test units named %s in one program\n", unitName(sourceFile).c_str());
        std::abort();
    }
    return true;
}

} // namespace vistro::test

int main(int argc, char* argv[])
{
    const auto unit = units().find(vistroTestUnit);
    if (unit == units().end()) {
        std::fprintf(stderr, "%s: its unit %s is not among the units it links:", argv[0], vistroTestUnit);
        for (const auto& other : units()) {
            std::fprintf(stderr, " %s", other.first.c_str());
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    // Arguments (a test's name, another report format) run the unit as QtTest alone would.
    if (argc > 1) {
        return unit->second(argc, argv);
    }
    return runWhole(unit->second, argv[0]);
}
