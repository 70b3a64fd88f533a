#include <QSignalSpy>
#include <QTest>

#include <QLabel>

#include "TestMain.h"
#include "TipInfoBtn.h"
#include "TipInfoFrame.h"
#include "quillet/QuilletSkin.h"
#include "quillet/WindowShadow.h"

using namespace camwise;

class TestTipInfo : public QObject
{
    Q_OBJECT
private slots:
    void buttonAnnouncesThePointer()
    {
        QWidget page;
        page.resize(200, 100);
        auto* button = new TipInfoBtn(&page);
        button->setGeometry(80, 40, 20, 20);
        QSignalSpy shown(button, &TipInfoBtn::showTipInfoFrame);
        QSignalSpy hidden(button, &TipInfoBtn::hideTipInfoFrame);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QTest::mouseMove(&page, QPoint(10, 10));
        QTest::mouseMove(&page, QPoint(85, 45));
        QTest::mouseMove(&page, QPoint(90, 50));
        QTest::mouseMove(&page, QPoint(150, 90));
        QTRY_COMPARE(hidden.count(), 1);
        QCOMPARE(shown.count(), 1);
    }

    void balloonWindow()
    {
        TipInfoFrame balloon;
        QVERIFY(balloon.isWindow());
        QVERIFY(balloon.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(balloon.windowFlags() & Qt::Tool, Qt::Tool);
        QVERIFY(balloon.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!balloon.isVisible());
        QCOMPARE(balloon.size(), QSize(200, 205));
    }

    void balloonFitsItsText_data()
    {
        QTest::addColumn<int>("words");
        QTest::newRow("empty") << 0;
        QTest::newRow("one line") << 2;
        QTest::newRow("long help text") << 80;
    }

    void balloonFitsItsText()
    {
        QFETCH(int, words);
        QStringList text;
        for (int i = 0; i < words; ++i) {
            text << QStringLiteral("exposure");
        }
        TipInfoFrame balloon;
        balloon.setTipText(text.join(QLatin1Char(' ')));
        QLabel* label = balloon.textLabel();
        QCOMPARE(label->margin(), 15);
        QVERIFY(label->wordWrap());
        QCOMPARE(balloon.width(), TipInfoFrame::kTextWidth);
        QCOMPARE(balloon.size(), label->size());
        QCOMPARE(balloon.minimumSize(), balloon.maximumSize());
        const int line = label->fontMetrics().lineSpacing();
        if (words == 0) {
            QCOMPARE(balloon.height(), 2 * 15); // the margins alone
        } else if (words == 2) {
            QCOMPARE(balloon.height(), label->heightForWidth(TipInfoFrame::kTextWidth));
            QVERIFY(balloon.height() < 2 * 15 + 2 * line);
        } else {
            // wrapped inside the width: the balloon grows in height only
            QVERIFY(balloon.height() > 2 * 15 + 10 * line);
        }
    }

    void retranslateEmptiesTheText()
    {
        TipInfoFrame balloon;
        balloon.setTipText(QStringLiteral("Adjusts the exposure"));
        balloon.retranslate();
        QCOMPARE(balloon.textLabel()->text(), QString());
        QCOMPARE(balloon.windowTitle(), QStringLiteral("TipInfoFrame"));
    }

    void paintsTheBalloonWithItsPointer()
    {
        TipInfoFrame balloon;
        balloon.setTipText(QStringLiteral("Adjusts the exposure"));
        // grab() as the window shows it: render() without children draws a masked widget shifted by
        // the mask's left edge.
        const QImage image = balloon.grab().toImage();
        const int w = balloon.width();
        const int h = balloon.height();
        const QColor fill(245, 245, 244);
        QCOMPARE(QColor(image.pixel(w / 2, 10)), fill);  // above the text
        QCOMPARE(QColor(image.pixel(10, h / 2)), fill);  // beside it
        QCOMPARE(QColor(image.pixel(w / 2, 2)), fill);   // the pointer
        QCOMPARE(qAlpha(image.pixel(w / 2 + 20, 2)), 0); // beside it, above the balloon
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);          // outside the rounded corner
    }

    // Without a compositor a clear pixel of the window shows black: the balloon is cut to its
    // outline, pointer included, and every pixel it keeps is drawn opaque in both skins.
    void withoutCompositorShowsNoBlackBand_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("white") << int(quillet::SkinWhiteRed);
        QTest::newRow("black") << int(quillet::SkinBlackRed);
    }

    void withoutCompositorShowsNoBlackBand()
    {
        QFETCH(int, skin);
        qApp->setStyleSheet(quillet::SkinStyleSheet(skin));
        QVERIFY(!quillet::WindowShadowsShown()); // off-screen: the no-compositor decision
        TipInfoFrame balloon;
        balloon.setTipText(QStringLiteral("Adjusts the exposure of the picture to the light of the room"));
        balloon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&balloon));
        const QImage image = balloon.grab().toImage();
        const QRegion shown = balloon.mask();
        const int w = balloon.width();
        const int h = balloon.height();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown, TipInfoFrame::outlineRegion(balloon.size()));
        QVERIFY(!shown.contains(QPoint(0, 0)));          // outside the rounded corner
        QVERIFY(!shown.contains(QPoint(2, h / 2)));      // the margin beside the balloon
        QVERIFY(!shown.contains(QPoint(w / 2 + 20, 2))); // beside the pointer
        const QColor fill(245, 245, 244);
        for (int y = 1; y < 5; ++y) { // the pointer, from near its tip to the balloon
            QVERIFY2(shown.contains(QPoint(w / 2, y)), qPrintable(QStringLiteral("pointer row %1").arg(y)));
            QCOMPARE(QColor(image.pixel(w / 2, y)), fill);
        }
        // Every shown pixel of the border band (the text lies inside the label's 15 px margin) is the
        // opaque balloon colour, none near black.
        const QRect inner = balloon.rect().adjusted(12, 12, -12, -12);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!shown.contains(QPoint(x, y))) {
                    continue;
                }
                const QRgb pixel = image.pixel(x, y);
                QVERIFY2(qAlpha(pixel) == 255, qPrintable(QStringLiteral("clear pixel %1,%2").arg(x).arg(y)));
                if (!inner.contains(x, y)) {
                    QVERIFY2(
                        QColor(pixel) == fill,
                        qPrintable(
                            QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(QColor(pixel).name())));
                }
            }
        }
        qApp->setStyleSheet(QString());
    }
};

VISTRO_TEST_MAIN(TestTipInfo)
#include "tst_tipinfo.moc"
