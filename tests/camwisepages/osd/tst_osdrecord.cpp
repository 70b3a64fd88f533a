// The 3100 record builder: the overlay mode of the two switches and the text line cut to its field.
#include <QTest>

#include "OsdRecord.h"
#include "TestMain.h"

using namespace camwise;

class tst_OsdRecord : public QObject
{
    Q_OBJECT

private slots:
    void overlayMode_data()
    {
        QTest::addColumn<bool>("waterMark");
        QTest::addColumn<bool>("text");
        QTest::addColumn<int>("mode");
        QTest::newRow("both") << true << true << 0;
        QTest::newRow("watermark only") << true << false << 1;
        QTest::newRow("text only") << false << true << 2;
        QTest::newRow("neither") << false << false << 3;
    }

    // Each row checks the mapping both ways: the two switches give the mode, and the mode gives
    // back each switch.
    void overlayMode()
    {
        QFETCH(bool, waterMark);
        QFETCH(bool, text);
        QFETCH(int, mode);
        QCOMPARE(osd::overlayMode(waterMark, text), mode);
        QCOMPARE(osd::modeShowsWaterMark(mode), waterMark);
        QCOMPARE(osd::modeShowsText(mode), text);
    }

    // The field has 91 bytes before its terminator; UTF-8 needs three per CJK character.
    void textIsCutAtACharacterBoundary_data()
    {
        const QString cjk = QString::fromUtf8("\xe4\xb8\xad"); // U+4E2D
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("bytes");
        QTest::newRow("33 ASCII characters fit") << QString(33, 'a') << QString(33, 'a') << 33;
        // 33 characters need 99 bytes; 31 would need 93, more than 91, so 30 are kept at 90 bytes.
        QTest::newRow("33 CJK characters: 30 fit") << cjk.repeated(33) << cjk.repeated(30) << 90;
        // 1 + 30 × 3 = 91 bytes, the whole field; a 31st character would need 94.
        QTest::newRow("one ASCII and 32 CJK: the field is filled exactly")
            << QStringLiteral("a") + cjk.repeated(32) << QStringLiteral("a") + cjk.repeated(30) << 91;
        // 2 + 30 × 3 = 92 overflows, so one more character drops and 2 + 29 × 3 = 89 are kept.
        QTest::newRow("two ASCII and 31 CJK: no half character at the end")
            << QStringLiteral("ab") + cjk.repeated(31) << QStringLiteral("ab") + cjk.repeated(29) << 89;
        // The 4-byte character would bring 89 to 93, so it is dropped whole and neither of its two
        // UTF-16 units is kept.
        QTest::newRow("a character outside the basic plane counts whole")
            << QString(89, 'a') + QString::fromUtf8("\xf0\x9f\x98\x80") << QString(89, 'a') << 89;
    }

    void textIsCutAtACharacterBoundary()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(int, bytes);
        const std::string local = osd::localLineText(text);
        QCOMPARE(int(local.size()), bytes);
        QCOMPARE(QString::fromStdString(local), kept);

        const UsbOsdConfig config = osd::buildOsdConfig(osd::ModeTextOnly, text, QPoint(3, 4));
        QCOMPARE(osd::lineText(config.struLine[1]), kept);
        // Even when 91 bytes fill the field, its last byte stays zero as the terminator.
        QCOMPARE(config.struLine[1].szText[sizeof(config.struLine[1].szText) - 1], '\0');
    }
};

VISTRO_TEST_GUILESS_MAIN(tst_OsdRecord)
#include "tst_osdrecord.moc"
