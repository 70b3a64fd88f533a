/*
 * Exercises FaultInjector and CallJournal. FaultInjector holds rules built as Fault(name, code),
 * optionally with times, after and onCommand. take(name, command) returns the code of the first
 * matching rule that still has failures left, or 0, and each failure used up counts against that
 * rule. CallJournal keeps CallRecords in order up to a capacity and filters them by function name;
 * going past the capacity drops the older half. The last test drives both from four threads at
 * once.
 */
#include <QTest>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestMain.h"
#include "keelson/TestControl.h"

using keelson::test::CallJournal;
using keelson::test::CallRecord;
using keelson::test::Fault;
using keelson::test::FaultInjector;

namespace {

// Fills only the function name and result, which are all the journal tests compare.
CallRecord record(const std::string& function, int result)
{
    CallRecord r;
    r.function = function;
    r.result = result;
    return r;
}

} // namespace

class TestTestControl : public QObject
{
    Q_OBJECT
private slots:
    // Codes the calls "open" (command 7 unless said otherwise) get, in order, under one rule.
    void faultRule_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("ruleCommand");
        QTest::addColumn<int>("callCommand");
        QTest::addColumn<QVector<int>>("codes");
        const int any = keelson::test::kAnyCommand;
        QTest::newRow("one failure, then through") << 1 << 0 << any << 7 << QVector<int>{5, 0, 0};
        QTest::newRow("two failures") << 2 << 0 << any << 7 << QVector<int>{5, 5, 0};
        QTest::newRow("skips first") << 1 << 2 << any << 7 << QVector<int>{0, 0, 5, 0};
        QTest::newRow("matching command") << 1 << 0 << 7 << 7 << QVector<int>{5, 0};
        QTest::newRow("other command never fails") << 1 << 0 << 8 << 7 << QVector<int>{0, 0};
        QTest::newRow("count 0 is no rule") << 0 << 0 << any << 7 << QVector<int>{0};
    }
    // Row "skips first": after(2) lets the first two open calls through with 0, and the third gets
    // 5. With times(1) spent, the fourth gets 0 again. The final take on "close" shows that a rule
    // never fires for another function name.
    void faultRule()
    {
        QFETCH(int, times);
        QFETCH(int, skip);
        QFETCH(int, ruleCommand);
        QFETCH(int, callCommand);
        QFETCH(QVector<int>, codes);
        FaultInjector faults;
        faults.add(Fault("open", 5).times(times).after(skip).onCommand(ruleCommand));
        for (int i = 0; i < codes.size(); ++i) {
            QCOMPARE(faults.take("open", callCommand), codes[i]);
        }
        QCOMPARE(faults.take("close", callCommand), 0);
    }

    void rulesAddUpAndClear()
    {
        FaultInjector faults;
        faults.add(Fault("open", 1));
        faults.add(Fault("open", 2));
        // times(5) leaves this rule four more failures after the take below, and clear() must drop
        // those too.
        faults.add(Fault("read", 3).times(5));
        QCOMPARE(faults.take("open"), 1); // the first matching rule is used
        QCOMPARE(faults.take("open"), 2);
        QCOMPARE(faults.take("open"), 0);
        QCOMPARE(faults.take("read"), 3);
        faults.clear();
        QCOMPARE(faults.take("read"), 0);
    }

    void journalKeepsOrderFiltersAndDropsTheOlderHalf()
    {
        CallJournal journal(10);
        for (int i = 0; i < 10; ++i) {
            journal.add(record(i % 2 ? "odd" : "even", i));
        }
        QCOMPARE(journal.entries().size(), size_t(10));
        QCOMPARE(journal.entries("odd").size(), size_t(5));
        QCOMPARE(journal.entries("odd").front().result, 1);

        journal.add(record("even", 10)); // the eleventh drops the five oldest
        const std::vector<CallRecord> kept = journal.entries();
        QCOMPARE(kept.size(), size_t(6));
        // The results 0 to 4 are gone, so 5 through 10 remain.
        QCOMPARE(kept.front().result, 5);
        QCOMPARE(kept.back().result, 10);

        journal.clear();
        QVERIFY(journal.entries().empty());
    }

    void concurrentCallsCountEveryFailureOnce()
    {
        FaultInjector faults;
        CallJournal journal;
        faults.add(Fault("write", 9).times(100));
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 100; ++i) {
                    const int code = faults.take("write");
                    failed += code != 0;
                    journal.add(record("write", code));
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        // The rule allows exactly 100 failures among 400 calls. More than 100 would mean two
        // threads used the same failure; fewer would mean one was lost.
        QCOMPARE(failed.load(), 100);
        QCOMPARE(journal.entries("write").size(), size_t(400));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestTestControl)
#include "tst_testcontrol.moc"
