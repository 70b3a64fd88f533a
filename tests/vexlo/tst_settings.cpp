// The configuration file: defaults, limits, names, encodings.
#include "Settings.h"
#include "Text.h"

#include <QTemporaryDir>
#include <QtTest>

using vexlo::Settings;
using vexlo::UpdaterKind;

Q_DECLARE_METATYPE(UpdaterKind)

namespace {

QString q(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), int(s.size()));
}

} // namespace

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void missingFileGivesDefaults();
    void values_data();
    void values();
    void integers_data();
    void integers();
    void updaterKind_data();
    void updaterKind();
    void encodings_data();
    void encodings();

private:
    Settings load(const QByteArray& content);
    QTemporaryDir m_dir;
};

Settings tst_Settings::load(const QByteArray& content)
{
    const QString path = m_dir.filePath("vexlo.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    f.close();
    return vexlo::loadSettings(path.toStdString());
}

void tst_Settings::missingFileGivesDefaults()
{
    for (const std::string& path :
         {std::string(), m_dir.filePath("absent.ini").toStdString(), m_dir.path().toStdString()}) {
        const Settings s = vexlo::loadSettings(path);
        QCOMPARE(q(s.updateType), QString("UDisk"));
        QCOMPARE(vexlo::updaterKindFromName(s.updateType), UpdaterKind::Drive);
        QCOMPARE(s.comWaitBeforeWrite, 3000);
        QCOMPARE(s.hidWaitBeforeWrite, 1500);
        QCOMPARE(q(s.uvcId), QString("USB\\VID_2E5A&PID_E802"));
        QCOMPARE(q(s.storageId), QString("USB\\VID_0EFF&PID_0666"));
        QCOMPARE(q(s.hidUsbId), QString("USB\\VID_0EFF&PID_FFFF"));
        QCOMPARE(q(s.hidDeviceShow), QString("Audio update device"));
        QCOMPARE(s.hidReportId, 0);
        QCOMPARE(s.hidReportSize, 4096);
        QCOMPARE(s.hidPriority, 1);
        QCOMPARE(q(s.cdcUsbId), QString("USB\\VID_0EFF&PID_AAAA"));
        QCOMPARE(q(s.cdcDeviceShow), QString("Audio update device"));
        QCOMPARE(s.cdcPriority, 2);
        QVERIFY(!s.english());
        QCOMPARE(s.updateFlagAddr, 0xC0000u);
        QCOMPARE(s.imgAddr, 0xD0000u);
        QCOMPARE(s.paraAddr, 0xF0000u);
    }
}

// One text key per row: what the file says and what the library keeps.
void tst_Settings::values_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray sixty(70, 'x');
    QTest::newRow("update type cut to 14")
        << QByteArray("[Update]\nUpdateType=ABCDEFGHIJKLMNOPQRST\n") << "UpdateType"
        << "ABCDEFGHIJKLMN";
    QTest::newRow("language cut to 59")
        << QByteArray("[Language]\nlang=" + sixty + "\n") << "lang" << QString(59, 'x');
    QTest::newRow("device show cut to 59")
        << QByteArray("[HidForUpdate]\nDeviceShow=" + sixty + "\n") << "HidDeviceShow" << QString(59, 'x');
    QTest::newRow("uvc id cut to 31")
        << QByteArray("[HardId]\nUVC=USB\\VID_1234&PID_5678&MI_00&EXTRA_TEXT\n") << "UVC"
        << "USB\\VID_1234&PID_5678&MI_00&EXT";
    QTest::newRow("storage id cut to 31")
        << QByteArray("[HardId]\nStorage=" + sixty + "\n") << "Storage" << QString(31, 'x');
    QTest::newRow("names compare without case")
        << QByteArray("[hardid]\nstorage=USB\\VID_AAAA&PID_BBBB\n") << "Storage"
        << "USB\\VID_AAAA&PID_BBBB";
    QTest::newRow("value trimmed, quotes dropped")
        << QByteArray("[CdcForUpdate]\r\n  UsbId =  \"USB\\VID_1111&PID_2222\"  \r\n") << "CdcUsbId"
        << "USB\\VID_1111&PID_2222";
    QTest::newRow("comment and other section ignored")
        << QByteArray("; [Language]\n[Other]\nlang=en\n[Language]\n;lang=en\nlang=ru\n") << "lang"
        << "ru";
    QTest::newRow("first key of a name wins") << QByteArray("[Language]\nlang=en\nlang=cn\n") << "lang"
                                              << "en";
    QTest::newRow("key without section ignored") << QByteArray("lang=en\n") << "lang"
                                                 << "cn";
    QTest::newRow("empty value is empty") << QByteArray("[CdcForUpdate]\nDeviceShow=\n") << "CdcDeviceShow"
                                          << "";
}

void tst_Settings::values()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const Settings s = load(content);
    const std::map<QString, std::u16string> values = {
        {"UpdateType", s.updateType},       {"lang", s.lang},
        {"HidDeviceShow", s.hidDeviceShow}, {"UVC", s.uvcId},
        {"Storage", s.storageId},           {"CdcUsbId", s.cdcUsbId},
        {"CdcDeviceShow", s.cdcDeviceShow}};
    QCOMPARE(q(values.at(key)), expected);
}

void tst_Settings::integers_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << QByteArray("4000") << 4000;
    QTest::newRow("hexadecimal") << QByteArray("0x1F000") << 0x1F000;
    QTest::newRow("negative") << QByteArray("-1") << -1;
    QTest::newRow("digits then text") << QByteArray("12ms") << 12;
    QTest::newRow("no digits") << QByteArray("fast") << 0;
    QTest::newRow("empty gives default") << QByteArray("") << 3000;
}

void tst_Settings::integers()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    const Settings s =
        load("[Update]\nComWaitBeforeWrite=" + value + "\n[FlashAddr]\nImgAddr=" + value + "\n");
    QCOMPARE(s.comWaitBeforeWrite, expected);
    QCOMPARE(int(s.imgAddr), value.isEmpty() ? 0xD0000 : expected);
}

void tst_Settings::updaterKind_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<UpdaterKind>("kind");
    QTest::addColumn<bool>("english");
    QTest::newRow("Com") << QByteArray("Com") << UpdaterKind::Serial << true;
    QTest::newRow("com lower case") << QByteArray("com") << UpdaterKind::Serial << true;
    QTest::newRow("dfu") << QByteArray("dfu") << UpdaterKind::Dfu << true;
    QTest::newRow("HID") << QByteArray("HID") << UpdaterKind::Hid << true;
    QTest::newRow("Dfu2 is the drive") << QByteArray("Dfu2") << UpdaterKind::Drive << true;
    QTest::newRow("UDisk") << QByteArray("UDisk") << UpdaterKind::Drive << true;
}

void tst_Settings::updaterKind()
{
    QFETCH(QByteArray, type);
    QFETCH(UpdaterKind, kind);
    const Settings s = load("[Update]\nUpdateType=" + type + "\n[Language]\nlang=en\n");
    QCOMPARE(vexlo::updaterKindFromName(s.updateType), kind);
    QCOMPARE(s.english(), true);
    QCOMPARE(load("[Language]\nlang=EN\n").english(), false);
}

void tst_Settings::encodings_data()
{
    QTest::addColumn<QByteArray>("content");
    const QString text =
        QStringLiteral("[Language]\r\nlang=en\r\n[HidForUpdate]\r\nDeviceShow=音频升级设备\r\n");
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-16 LE with BOM") << le;
    QTest::newRow("UTF-16 BE with BOM") << be;
}

void tst_Settings::encodings()
{
    QFETCH(QByteArray, content);
    const Settings s = load(content);
    QVERIFY(s.english());
    QCOMPARE(q(s.hidDeviceShow), QStringLiteral("音频升级设备"));
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
