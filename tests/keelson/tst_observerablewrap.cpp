#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include "keelson/ObserverableWrap.h"

namespace {

struct Event
{
    int code;
    int value;
};

class Observer
{
public:
    virtual ~Observer() = default;
    virtual void notify(Event& e) = 0;
};

class Subject : public keelson::CObserverableWrap<Subject, Observer>
{
public:
    void raise(int code, int value)
    {
        Event e{code, value};
        notifyAll(&Observer::notify, e);
    }
};

class Recorder : public Observer
{
public:
    Recorder(int id, std::vector<int>* order) : m_id(id), m_order(order) {}
    void notify(Event& e) override
    {
        ++calls;
        last = e;
        if (m_order) {
            m_order->push_back(m_id);
        }
    }
    int calls = 0;
    Event last{0, 0};

private:
    int m_id;
    std::vector<int>* m_order;
};

// Holds the notification open until released, to race a detach against it.
class Blocker : public Observer
{
public:
    void notify(Event&) override
    {
        entered = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        finished = true;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

} // namespace

class TestObserverableWrap : public QObject
{
    Q_OBJECT
private slots:
    void newestIsNotifiedFirst()
    {
        std::vector<int> order;
        Recorder a(1, &order), b(2, &order), c(3, &order);
        Subject s;
        QVERIFY(s.attach(&a));
        QVERIFY(s.attach(&b));
        QVERIFY(s.attach(&c));
        s.raise(2, 3);
        QCOMPARE(order, (std::vector<int>{3, 2, 1}));
        QCOMPARE(a.last.code, 2);
        QCOMPARE(a.last.value, 3);
    }

    void nullAndUnknownObservers()
    {
        Subject s;
        Recorder a(1, nullptr), stranger(2, nullptr);
        QVERIFY(!s.attach(nullptr));
        QVERIFY(s.attach(&a));
        QVERIFY(s.detach(&stranger));
        s.raise(1, 0);
        QCOMPARE(a.calls, 1);
        QCOMPARE(stranger.calls, 0);
    }

    void doubleAttachIsCalledTwiceAndRemovedOnce()
    {
        Subject s;
        Recorder a(1, nullptr);
        s.attach(&a);
        s.attach(&a);
        s.raise(1, 0);
        QCOMPARE(a.calls, 2);
        s.detach(&a);
        s.raise(1, 0);
        QCOMPARE(a.calls, 3);
        s.detach(&a);
        s.raise(1, 0);
        QCOMPARE(a.calls, 3);
    }

    void detachFromAnotherThreadWaitsForRunningNotification()
    {
        Subject s;
        Blocker blocker;
        Recorder after(2, nullptr);
        s.attach(&after);
        s.attach(&blocker);
        std::thread notifier([&] { s.raise(1, 0); });
        while (!blocker.entered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::atomic<bool> detached{false};
        std::thread detacher([&] {
            s.detach(&after);
            detached = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QVERIFY2(!detached, "detach returned while a notification was running");
        blocker.release = true;
        detacher.join();
        notifier.join();
        QVERIFY(blocker.finished);
        QVERIFY(detached);
        // The notification that was running still reached it; later ones do not.
        QCOMPARE(after.calls, 1);
        blocker.release = true;
        s.raise(1, 0);
        QCOMPARE(after.calls, 1);
    }
};

QTEST_APPLESS_MAIN(TestObserverableWrap)
#include "tst_observerablewrap.moc"
