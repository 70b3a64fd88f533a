// The entry point of every test program but the few with a main of their own: runs the unit the
// program is built for (TestMain.h) among the units it links.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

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
    return unit->second(argc, argv);
}
