#pragma once
// A test unit, tst_<unit>.cpp, ends with VISTRO_TEST_MAIN(TestClass), or its GUILESS or APPLESS form,
// where a plain QtTest file has QTEST_MAIN. The units of a folder that build alike are compiled
// together (vistro_add_test), and each unit's program links them all: the unit's entry point is
// QtTest's own, in a namespace of its own, entered in the program's list under the file's name (tst_
// and .cpp left out), and the shared main (TestRunner.cpp) runs the one the program is built for.
#include <QTest>

// QtTest gives a QTRY_ condition 5 s. Under a sanitizer, with the whole suite running at many jobs on
// a busy machine, the thread a condition waits for can be held off longer than that, and the verdict
// would then say how busy the machine was. The bound only ends a wait that is stuck, so every unit
// gets a long one; a unit that needs a bound of its own says so with the _WITH_TIMEOUT forms.
#define VISTRO_TRY_TIMEOUT_MS 20000
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), VISTRO_TRY_TIMEOUT_MS)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                                \
    QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), VISTRO_TRY_TIMEOUT_MS)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, VISTRO_TRY_TIMEOUT_MS)

namespace vistro::test {

using UnitMain = int (*)(int argc, char* argv[]);

// Enters a unit; called before main by VISTRO_TEST_MAIN. sourceFile is the unit's __FILE__.
bool registerUnit(const char* sourceFile, UnitMain main);

} // namespace vistro::test

#define VISTRO_TEST_CONCAT_(a, b) a##b
#define VISTRO_TEST_CONCAT(a, b) VISTRO_TEST_CONCAT_(a, b)
// Several units can share a compile (a unity batch): each gets a namespace of its own.
#define VISTRO_TEST_UNIT_(qtMain, TestObject, id)                                                            \
    namespace {                                                                                              \
    namespace VISTRO_TEST_CONCAT(vistroTestUnit, id)                                                         \
    {                                                                                                        \
        qtMain(TestObject) [[maybe_unused]] const bool registered =                                          \
            ::vistro::test::registerUnit(__FILE__, &main);                                                   \
    }                                                                                                        \
    }

#define VISTRO_TEST_MAIN(TestObject) VISTRO_TEST_UNIT_(QTEST_MAIN, TestObject, __COUNTER__)
#define VISTRO_TEST_GUILESS_MAIN(TestObject) VISTRO_TEST_UNIT_(QTEST_GUILESS_MAIN, TestObject, __COUNTER__)
#define VISTRO_TEST_APPLESS_MAIN(TestObject) VISTRO_TEST_UNIT_(QTEST_APPLESS_MAIN, TestObject, __COUNTER__)
