#pragma once
// The program folder chosen by tests (empty: the running program's). Internal to the start-up unit.
#include <QString>

namespace commontoolsfw {
namespace detail {

QString programFolderOverride();

} // namespace detail
} // namespace commontoolsfw
