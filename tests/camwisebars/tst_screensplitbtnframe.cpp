// The split bar: button ids, what a click announces, the checked button following the source, and the
// folder button.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalSpy>
#include <QTest>

#include <QDesktopServices>
#include <QTemporaryDir>

#include "BasaltTestSupport.h"
#include "CLabel.h"
#include "MessageTip.h"
#include "NoFileManager.h"
#include "ScreenSplitBtnFrame.h"
#include "TestMain.h"
#include "UrlSink.h"
#include "basalt/FileRead.h"

using camwise::ScreenSplitBtnFrame;

class TestScreenSplitBtnFrame : public QObject
{
    Q_OBJECT

private:
    // Buttons are found by object name, and a null result means no such child.
    static QAbstractButton* button(ScreenSplitBtnFrame& bar, const char* name)
    {
        return bar.findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

private slots:
    void buttonIds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::newRow("window 1") << "firstBtn" << 1;
        QTest::newRow("window 2") << "secondBtn" << 2;
        QTest::newRow("window 3") << "thirdBtn" << 3;
        QTest::newRow("window 4") << "fourthBtn" << 4;
        QTest::newRow("windows 1 and 2") << "firSecBtn" << 5;
        QTest::newRow("windows 3 and 4") << "thirFourBtn" << 6;
        QTest::newRow("all four") << "allBtn" << 7;
    }

    // A click announces the button's id once and checks it alone; a second click announces nothing.
    void buttonIds()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        ScreenSplitBtnFrame bar;
        QSignalSpy spy(&bar, &ScreenSplitBtnFrame::signalSplitTypeChanged);
        QAbstractButton* b = bar.findChild<QAbstractButton*>(name);
        QVERIFY(b);
        // Ids 1 to 4 are single windows, 5 and 6 are pairs, and 7 is all four.
        QCOMPARE(bar.buttonGroup()->id(b), id);
        QVERIFY(b->isCheckable());
        QCOMPARE(b->size(), QSize(32, 32));

        // The second click picks the type that is already current, so it must announce nothing.
        b->click();
        b->click();
        QCOMPARE(spy.count(), id == 1 ? 0 : 1); // 1 is the starting type
        if (id != 1) {
            QCOMPARE(spy.at(0).at(0).toInt(), id);
        }
        QCOMPARE(bar.buttonGroup()->checkedId(), id);
        QCOMPARE(bar.splitType(), id);
    }

    // The folder button opens the storage folder; where no program opens folders, a failure tip in
    // the bar's window names the folder instead of nothing happening.
    void folderButton_data()
    {
        QTest::addColumn<bool>("fileManager");
        QTest::newRow("a file manager") << true;
        QTest::newRow("no program opens folders") << false;
    }
    void folderButton()
    {
        QFETCH(bool, fileManager);
        // The storage setting lives in a temporary store, and fileStoragePath points at a fresh
        // temporary folder that the button should open.
        basalttest::TemporaryStore store;
        QVERIFY(store.isValid());
        QTemporaryDir folder;
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", folder.path()));
        QWidget window;
        window.resize(800, 400);
        // The bar is a child of window, so any failure tip is found among the window's children.
        auto* bar = new ScreenSplitBtnFrame(&window);
        window.show();
        UrlSink sink;
        {
            vistro::test::NoFileManager desktop;
            if (fileManager) {
                // The URL handler is installed only in the file-manager row and is removed before
                // the NoFileManager scope ends, so later tests inherit none.
                QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
            }
            button(*bar, "fileBtn")->click();
            QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        }
        const QList<camwise::MessageTip*> tips = window.findChildren<camwise::MessageTip*>();
        if (fileManager) {
            // The handler receives the folder's URL exactly once, and no tip appears.
            QCOMPARE(sink.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
            QVERIFY(tips.isEmpty());
            return;
        }
        // Without a handler there is exactly one tip, with the failed icon and a message that
        // contains the folder path.
        QCOMPARE(tips.size(), 1);
        QVERIFY(tips.first()->findChild<QAbstractButton*>(QStringLiteral("iconBtnFailed")));
        const QString text =
            tips.first()->findChild<camwise::CLabel*>(QStringLiteral("messageLabel"))->text();
        QVERIFY2(text.contains(folder.path()), qPrintable(text));
    }

    void startsOnWindowOne()
    {
        ScreenSplitBtnFrame bar;
        QCOMPARE(bar.splitType(), 1);
        QVERIFY(button(bar, "firstBtn")->isChecked());
        QAbstractButton* file = button(bar, "fileBtn");
        QVERIFY(file && !file->isCheckable());
        // The folder button sits outside the group, so its clicks never change the split type.
        QVERIFY(!bar.buttonGroup()->buttons().contains(file));
    }

    void onSourceChanged_data()
    {
        QTest::addColumn<int>("startType");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("checkedId");
        QTest::addColumn<int>("splitType");
        // startType is clicked first, then source is passed. For an unknown id such as 9, the
        // checked button stays at 6 while splitType becomes 9.
        QTest::newRow("window 3 while all") << 7 << 3 << 3 << 3;
        QTest::newRow("window 2 from window 1") << 1 << 2 << 2 << 2;
        QTest::newRow("current type changes nothing") << 5 << 5 << 5 << 5;
        QTest::newRow("unknown id checks nothing") << 6 << 9 << 6 << 9;
    }

    // The checked button follows the source without announcing anything.
    void onSourceChanged()
    {
        QFETCH(int, startType);
        QFETCH(int, source);
        QFETCH(int, checkedId);
        QFETCH(int, splitType);
        ScreenSplitBtnFrame bar;
        // The start type is clicked before the spy exists, so that announcement is not counted.
        bar.buttonGroup()->button(startType)->click();
        QSignalSpy spy(&bar, &ScreenSplitBtnFrame::signalSplitTypeChanged);
        bar.onSourceChanged(source);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(bar.buttonGroup()->checkedId(), checkedId);
        QCOMPARE(bar.splitType(), splitType);
    }

    // After the source moved the bar to window 3, "all" is a change again and is announced.
    void clickAfterSourceChange()
    {
        // Clicking "all" first sets type 7, and the source then moves the bar to 3 without
        // announcing it.
        ScreenSplitBtnFrame bar;
        button(bar, "allBtn")->click();
        bar.onSourceChanged(3);
        QSignalSpy spy(&bar, &ScreenSplitBtnFrame::signalSplitTypeChanged);
        button(bar, "allBtn")->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 7);
        QVERIFY(button(bar, "allBtn")->isChecked());
    }
};

VISTRO_TEST_MAIN(TestScreenSplitBtnFrame)
#include "tst_screensplitbtnframe.moc"
