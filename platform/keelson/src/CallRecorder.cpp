/*
 * Test doubles for recording calls and injecting failures: FaultInjector keeps queued faults that
 * take() hands out one call at a time, and CallJournal keeps a bounded list of call records that
 * tests read back as copies.
 */
#include "keelson/CallRecorder.h"

#include <utility>

namespace keelson {
namespace test {

void FaultInjector::add(const Fault& fault)
{
    if (fault.count <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
}

int FaultInjector::take(const std::string& function, int command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // The first fault whose function matches, and whose command matches or is kAnyCommand,
        // decides the call; later faults for the same call wait until this one is used up.
        if (it->function != function || (it->command != kAnyCommand && it->command != command)) {
            continue;
        }
        // Skipped calls pass first. With skip 1 and count 2, take returns 0, then the code twice,
        // then 0 again once the fault is erased.
        if (it->skip > 0) {
            --it->skip;
            return 0;
        }
        const int code = it->code;
        if (--it->count <= 0) {
            m_faults.erase(it);
        }
        return code;
    }
    return 0;
}

void FaultInjector::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

// A limit below 2 becomes 2, so halving always drops at least one record.
CallJournal::CallJournal(size_t limit) : m_limit(limit < 2 ? 2 : limit) {}

void CallJournal::add(CallRecord record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // When full, the oldest half goes: with limit 10, adding to 10 records drops five and leaves
    // six.
    if (m_records.size() >= m_limit) {
        m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(m_limit / 2));
    }
    m_records.push_back(std::move(record));
}

std::vector<CallRecord> CallJournal::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

std::vector<CallRecord> CallJournal::entries(const std::string& function) const
{
    std::vector<CallRecord> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const CallRecord& r : m_records) {
        if (r.function == function) {
            out.push_back(r);
        }
    }
    return out;
}

void CallJournal::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

} // namespace test
} // namespace keelson
