/*
 * Each piece of shared burner state is a function-local static created on first use, so the burner
 * and the test seam reach one process-wide instance without depending on static initialisation
 * order. Both flags start false.
 */
#include "FlintboxState.h"

namespace flintbox {
namespace detail {

keelson::test::FaultInjector& Faults()
{
    static keelson::test::FaultInjector faults;
    return faults;
}

keelson::test::CallJournal& CallLog()
{
    static keelson::test::CallJournal journal;
    return journal;
}

std::atomic<bool>& AnswerFromForeignThread()
{
    static std::atomic<bool> on{false};
    return on;
}

std::atomic<bool>& Silent()
{
    static std::atomic<bool> on{false};
    return on;
}

} // namespace detail
} // namespace flintbox
