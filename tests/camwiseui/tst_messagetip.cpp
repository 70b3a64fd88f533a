#include <QRegularExpression>
#include <QTest>

#include <QDesktopServices>
#include <QPushButton>

#include "CLabel.h"
#include "ClockSettle.h"
#include "MessageTip.h"
#include "TestMain.h"
#include "keelson/TimeTestControl.h"

using namespace camwise;

// Stands in for the desktop: records the addresses the tips open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

class TestMessageTip : public QObject
{
    Q_OBJECT
private:
    UrlCatcher m_catcher;

    static QList<MessageTip*> tipsOf(QWidget& parent) { return parent.findChildren<MessageTip*>(); }
    static QPushButton* openLink(MessageTip* tip)
    {
        return tip->findChild<QPushButton*>(QStringLiteral("m_pOpenBtn"));
    }

private slots:
    void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open"); }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init() { m_catcher.opened.clear(); }

    void iconByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("icon");
        QTest::newRow("success") << 1 << "iconBtnSuccess";
        QTest::newRow("failure") << 2 << "iconBtnFailed";
        QTest::newRow("warning") << 3 << "iconBtnWarning";
        QTest::newRow("question") << 4 << "iconBtnQuestion";
        QTest::newRow("0 shows as success") << 0 << "iconBtnSuccess";
        QTest::newRow("7 shows as success") << 7 << "iconBtnSuccess";
    }

    void iconByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, icon);
        QWidget area;
        area.resize(800, 600);
        MessageTip::showMessage(false, kind, QStringLiteral("SaveSuccessful"), &area);
        QCOMPARE(tipsOf(area).size(), 1);
        MessageTip* tip = tipsOf(area).first();
        QVERIFY(tip->findChild<QPushButton*>(icon));
        QCOMPARE(tip->findChildren<QPushButton*>(QRegularExpression("^iconBtn")).size(), 1);
    }

    void placement_data()
    {
        QTest::addColumn<int>("parentWidth");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("800 wide") << 800 << QPoint(240, 8);
        QTest::newRow("odd width") << 641 << QPoint(160, 8);
        QTest::newRow("narrower than the tip") << 300 << QPoint(-10, 8);
    }

    void placement()
    {
        QFETCH(int, parentWidth);
        QFETCH(QPoint, position);
        QWidget area;
        area.resize(parentWidth, 400);
        area.show();
        MessageTip::showMessage(true, 1, QStringLiteral("SaveSuccessful"), &area);
        MessageTip* tip = tipsOf(area).first();
        QVERIFY(!tip->isWindow()); // a child strip of the preview area
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->pos(), position);
        QCOMPARE(tip->size(), QSize(320, 48));
        auto* text = tip->findChild<CLabel*>(QStringLiteral("messageLabel"));
        QCOMPARE(text->text(), QStringLiteral("SaveSuccessful"));
        QCOMPARE(text->toolTip(), QStringLiteral("SaveSuccessful"));
        QCOMPARE(text->styleSheet(), QStringLiteral("QLabel{font-size:10px;}"));
        QVERIFY(openLink(tip)->isHidden());
    }

    void closesItselfAfterThreeSeconds()
    {
        keelson::VirtualClock clock;
        QWidget area;
        area.resize(800, 600);
        area.show();
        MessageTip::showMessage(false, 2, QStringLiteral("SaveFailed"), &area);
        QPointer<MessageTip> tip = tipsOf(area).first();
        clock.advance(MessageTip::kAutoCloseMs - 1);
        SETTLE(tip.data());
        QVERIFY(tip && tip->isVisible());
        clock.advance(1);
        QTRY_VERIFY(tip.isNull());
    }

    void closeButtonDeletesTheTip()
    {
        QWidget area;
        area.show();
        MessageTip::showMessage(false, 1, QStringLiteral("SaveSuccessful"), &area);
        QPointer<MessageTip> tip = tipsOf(area).first();
        QTest::mouseClick(tip->findChild<QPushButton*>(QStringLiteral("closeBtn")), Qt::LeftButton);
        QTRY_VERIFY(tip.isNull());
    }

    void folderLink_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QUrl>("opened");
        QTest::newRow("plain folder")
            << "/home/ann/storage" << QUrl(QStringLiteral("file:///home/ann/storage"));
        // a bare "file:///" prefix would read these as a fragment or an escape
        QTest::newRow("folder with #")
            << "/tmp/shots #2" << QUrl::fromLocalFile(QStringLiteral("/tmp/shots #2"));
        QTest::newRow("folder with %")
            << "/tmp/100%25 done" << QUrl::fromLocalFile(QStringLiteral("/tmp/100%25 done"));
        QTest::newRow("already an address")
            << "file:///tmp/storage" << QUrl(QStringLiteral("file:///tmp/storage"));
    }

    void folderLink()
    {
        QFETCH(QString, folder);
        QFETCH(QUrl, opened);
        QWidget area;
        area.show();
        MessageTip::showMessageWithPath(false, 1, QStringLiteral("SnapshotSucceeded"), folder, &area);
        MessageTip* tip = tipsOf(area).first();
        QPushButton* link = openLink(tip);
        QVERIFY(link->isVisible());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(m_catcher.opened, QList<QUrl>{opened});
        if (!folder.startsWith(QLatin1String("file:"))) {
            QCOMPARE(m_catcher.opened.first().toLocalFile(), folder);
        }
        QVERIFY(tip->isVisible()); // the tip stays open
    }

    void laterTipWithoutFolderKeepsTheStoredOne()
    {
        QWidget area;
        area.show();
        MessageTip::showMessageWithPath(false, 1, QStringLiteral("RecordSucceeded"),
                                        QStringLiteral("/data/rec"), &area);
        MessageTip* older = tipsOf(area).first();
        MessageTip::showMessage(false, 2, QStringLiteral("SaveFailed"), &area);
        QCOMPARE(tipsOf(area).size(), 2);
        MessageTip* newer = tipsOf(area).last();
        QVERIFY(newer != older);
        QVERIFY(openLink(newer)->isHidden());
        QTest::mouseClick(openLink(older), Qt::LeftButton);
        QCOMPARE(m_catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data/rec"))});
    }
};

VISTRO_TEST_MAIN(TestMessageTip)
#include "tst_messagetip.moc"
