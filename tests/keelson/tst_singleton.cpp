/*
 * Checks that CSingleton builds only one instance when eight threads call Instance at once. Slow's
 * constructor counts each construction and sleeps 20 ms, which widens the window in which racing
 * callers could each build their own.
 */
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include "TestMain.h"
#include "keelson/Singleton.h"

namespace {
std::atomic<int> g_constructed{0};

class Slow : public CSingleton<Slow>
{
public:
    Slow()
    {
        ++g_constructed;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};
} // namespace

class TestSingleton : public QObject
{
    Q_OBJECT
private slots:
    void racingThreadsCreateOne()
    {
        std::vector<std::thread> threads;
        std::vector<Slow*> seen(8, nullptr);
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&seen, i] { seen[i] = Slow::Instance(); });
        }
        for (auto& t : threads) {
            t.join();
        }
        QCOMPARE(g_constructed.load(), 1);
        for (Slow* p : seen) {
            QVERIFY(p);
            QCOMPARE(p, seen[0]);
        }
        // A later call through the base template must reach the same object the threads got.
        QCOMPARE(CSingleton<Slow>::Instance(), seen[0]);
    }
};

VISTRO_TEST_APPLESS_MAIN(TestSingleton)
#include "tst_singleton.moc"
