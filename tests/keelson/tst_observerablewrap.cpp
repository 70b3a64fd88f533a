#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include "TestMain.h"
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

    // A detach from another thread returns only after the running notification has finished. Driven
    // by the threads' own progress, not by the clock: the notification stays open until the detacher
    // has started and then either returned (a detach that does not wait) or had a long run of turns;
    // the observer notified after the blocker must still be reached, and before detach returns.
    void detachFromAnotherThreadWaitsForRunningNotification()
    {
        Subject s;
        std::atomic<int> sequence{0};
        std::atomic<int> notifiedAt{-1};
        std::atomic<int> detachedAt{-1};
        std::atomic<bool> detachStarted{false};
        class Gate : public Observer
        {
        public:
            Gate(std::atomic<bool>& started, std::atomic<int>& detached)
                : m_started(started), m_detached(detached)
            {
            }
            void notify(Event&) override
            {
                entered = true;
                while (!m_started) {
                    std::this_thread::yield();
                }
                for (int turn = 0; turn < 20000 && m_detached < 0; ++turn) {
                    std::this_thread::yield();
                }
            }

            std::atomic<bool> entered{false};

        private:
            std::atomic<bool>& m_started;
            std::atomic<int>& m_detached;
        } gate(detachStarted, detachedAt);
        class Marker : public Observer
        {
        public:
            Marker(std::atomic<int>& sequence, std::atomic<int>& at) : m_sequence(sequence), m_at(at) {}
            void notify(Event&) override
            {
                m_at = m_sequence++;
                ++calls;
            }
            std::atomic<int> calls{0};

        private:
            std::atomic<int>& m_sequence;
            std::atomic<int>& m_at;
        } after(sequence, notifiedAt);
        s.attach(&after);
        s.attach(&gate); // newest first: the gate holds the notification before it reaches after
        std::thread notifier([&] { s.raise(1, 0); });
        std::thread detacher([&] {
            while (!gate.entered) {
                std::this_thread::yield();
            }
            detachStarted = true;
            s.detach(&after);
            detachedAt = sequence++;
        });
        notifier.join();
        detacher.join();
        // The notification that was running still reached it, before detach returned; later ones do not.
        QCOMPARE(after.calls.load(), 1);
        QVERIFY2(notifiedAt < detachedAt, "detach returned while a notification was running");
        s.raise(1, 0);
        QCOMPARE(after.calls.load(), 1);
    }
};

VISTRO_TEST_APPLESS_MAIN(TestObserverableWrap)
#include "tst_observerablewrap.moc"
