#include <QSignalSpy>
#include <QTest>

#include <QLabel>

#include "TestMain.h"
#include "TipInfoBtn.h"
#include "TipInfoFrame.h"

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
        QImage image(balloon.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        balloon.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        const int w = balloon.width();
        const int h = balloon.height();
        const QColor fill(245, 245, 244);
        QCOMPARE(QColor(image.pixel(w / 2, h / 2)), fill);
        QCOMPARE(QColor(image.pixel(w / 2, 2)), fill);   // the pointer
        QCOMPARE(qAlpha(image.pixel(w / 2 + 20, 2)), 0); // beside it, above the balloon
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);          // outside the rounded corner
    }
};

VISTRO_TEST_MAIN(TestTipInfo)
#include "tst_tipinfo.moc"
