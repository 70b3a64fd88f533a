#pragma once
// A time of the library's that its tests' copy can take from the tests instead
// (PemberlyTestControl.h); the product's copy has only the product's.
#include <algorithm>
#include <atomic>
#include <chrono>

namespace pemberly {

class TestableTime
{
public:
    explicit constexpr TestableTime(std::chrono::milliseconds product) : m_product(product) {}
    TestableTime(const TestableTime&) = delete;
    TestableTime& operator=(const TestableTime&) = delete;

    std::chrono::milliseconds value() const
    {
#ifdef VISTRO_TEST_CONTROL
        if (const long long test = m_testMs.load())
            return std::chrono::milliseconds(test);
#endif
        return m_product;
    }

#ifdef VISTRO_TEST_CONTROL
    // 0 returns to the product's.
    void setForTests(std::chrono::milliseconds time)
    {
        m_testMs.store(std::max<long long>(time.count(), 0));
    }
#endif

private:
    const std::chrono::milliseconds m_product;
#ifdef VISTRO_TEST_CONTROL
    std::atomic<long long> m_testMs{0};
#endif
};

} // namespace pemberly
