/*
 * Qt Test cases for SourceBtnFrame, whose four checkable buttons select a source window from 1 to
 * 4. The chosen number is kept outside any one frame: getCurrentSource reads it, and the tests
 * read it both on the calling thread and through a QtConcurrent pool task. A click or a call to
 * onSourceBtnClicked announces the number only when it differs from the current one, while
 * setChecked moves only the check mark. Qt Test calls init before every test function, and init
 * puts the number back to 1.
 */
#include <QSignalSpy>
#include <QTest>

#include <QLabel>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include "SourceBtnFrame.h"
#include "TestMain.h"

using camwise::getCurrentSource;
using camwise::SourceBtnFrame;

class TestSourceBtnFrame : public QObject
{
    Q_OBJECT
private:
    // Finds a button by its object name, source1Btn to source4Btn.
    static QPushButton* button(SourceBtnFrame& frame, int id)
    {
        return frame.findChild<QPushButton*>(QStringLiteral("source%1Btn").arg(id));
    }

private slots:
    // must run first: nothing has written the number yet
    void startsAtWindowOne()
    {
        QCOMPARE(getCurrentSource(), 1);
        SourceBtnFrame frame;
        QCOMPARE(frame.checkedId(), 1);
        for (int id = 1; id <= 4; ++id) {
            QCOMPARE(button(frame, id)->text(), QString::number(id));
            QVERIFY(button(frame, id)->isCheckable());
        }
        // pool tasks read the same number
        QCOMPARE(QtConcurrent::run(getCurrentSource).result(), 1);
    }

    void init()
    {
        // the central frame's hidden writer puts the number back, as after a split change
        SourceBtnFrame writer;
        // A separate throwaway frame writes the number, which shows the value is shared across
        // frames.
        writer.onSourceBtnClicked(1);
        QCOMPARE(getCurrentSource(), 1);
    }

    void clicks_data()
    {
        QTest::addColumn<QList<int>>("clicked");
        QTest::addColumn<QList<int>>("announced");
        QTest::addColumn<int>("current");
        QTest::newRow("another window") << QList<int>{3} << QList<int>{3} << 3;
        // A second click on the window already chosen is silent, and so is a click on window 1,
        // the current one after init.
        QTest::newRow("the same window twice") << QList<int>{3, 3} << QList<int>{3} << 3;
        QTest::newRow("the current window") << QList<int>{1} << QList<int>{} << 1;
        QTest::newRow("there and back") << QList<int>{4, 2, 1} << QList<int>{4, 2, 1} << 1;
    }

    void clicks()
    {
        QFETCH(QList<int>, clicked);
        QFETCH(QList<int>, announced);
        QFETCH(int, current);
        SourceBtnFrame frame;
        frame.show();
        QSignalSpy spy(&frame, &SourceBtnFrame::signialSourceBtnClicked);
        for (int id : clicked) {
            QTest::mouseClick(button(frame, id), Qt::LeftButton);
            // The check mark follows every click, even a click that announces nothing.
            QCOMPARE(frame.checkedId(), id);
        }
        QList<int> got;
        for (const QList<QVariant>& args : qAsConst(spy)) {
            got << args.at(0).toInt();
        }
        QCOMPARE(got, announced);
        QCOMPARE(getCurrentSource(), current);
        QCOMPARE(QtConcurrent::run(getCurrentSource).result(), current);
    }

    void slotWithCurrentNumberIsSilent()
    {
        SourceBtnFrame frame;
        QSignalSpy spy(&frame, &SourceBtnFrame::signialSourceBtnClicked);
        frame.onSourceBtnClicked(1);
        QCOMPARE(spy.count(), 0);
        frame.onSourceBtnClicked(2);
        frame.onSourceBtnClicked(2);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(getCurrentSource(), 2);
    }

    void setCheckedMovesOnlyTheMark_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("checked");
        QTest::newRow("window 2") << 2 << 2;
        QTest::newRow("window 4") << 4 << 4;
        // Ids outside 1..4 leave the mark on window 1.
        QTest::newRow("0 is ignored") << 0 << 1;
        QTest::newRow("5 is ignored") << 5 << 1;
    }

    void setCheckedMovesOnlyTheMark()
    {
        QFETCH(int, id);
        QFETCH(int, checked);
        SourceBtnFrame frame;
        QSignalSpy spy(&frame, &SourceBtnFrame::signialSourceBtnClicked);
        frame.setChecked(id);
        QCOMPARE(frame.checkedId(), checked);
        // setChecked never touches the shared number and never emits.
        QCOMPARE(getCurrentSource(), 1);
        QCOMPARE(spy.count(), 0);
    }

    void retranslateKeepsTheDigits()
    {
        SourceBtnFrame frame;
        frame.retranslate();
        // Retranslating keeps the digit captions, and the label named m_pSignalLabel reads
        // "Signal".
        QCOMPARE(button(frame, 3)->text(), QStringLiteral("3"));
        QCOMPARE(frame.findChild<QLabel*>(QStringLiteral("m_pSignalLabel"))->text(),
                 QStringLiteral("Signal"));
    }
};

VISTRO_TEST_MAIN(TestSourceBtnFrame)
#include "tst_sourcebtnframe.moc"
