#pragma once
// The program folder chosen by tests (empty: the running program's). Internal to the start-up unit.
#include <QString>

namespace commontoolsfw {
namespace detail {

// Only the tests' copy can set one (StartupTestControl.cpp).
#ifdef VISTRO_TEST_CONTROL
QString programFolderOverride();
#else
inline QString programFolderOverride()
{
    return QString();
}
#endif

} // namespace detail
} // namespace commontoolsfw
