// The configuration file: defaults, limits, names, encodings.
#include "Settings.h"
#include "TestMain.h"
#include "Text.h"
#include "VexloTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>

using vexlo::Settings;
using vexlo::UpdaterKind;

namespace {

// Converts the library's UTF-16 strings so QCOMPARE can compare and print them.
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
    void malformedText_data();
    void malformedText();
    void manySections();
    void updaterKind_data();
    void updaterKind();
    void encodings_data();
    void encodings();

private:
    // Writes content as the configuration file and loads it.
    Settings load(const QByteArray& content);
    // Holds vexlo.ini, which every load() rewrites.
    QTemporaryDir m_dir;
};

Settings tst_Settings::load(const QByteArray& content)
{
    const QString path = m_dir.filePath("vexlo.ini");
    QFile f(path);
    // qFatal ends the run, since a row read against a stale file would prove nothing.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    // Closed before loading so every byte has reached the file.
    f.close();
    // Complaints about values arrive in the returned errors list, as integers() and
    // malformedText() check.
    return vexlo::loadSettings(path.toStdString());
}

void tst_Settings::missingFileGivesDefaults()
{
    // An empty path, a file that does not exist and a directory all give the same defaults rather
    // than failing.
    for (const std::string& path :
         {std::string(), m_dir.filePath("absent.ini").toStdString(), m_dir.path().toStdString()}) {
        const Settings s = vexlo::loadSettings(path);
        QCOMPARE(q(s.updateType), QString("UDisk"));
        // The default type "UDisk" maps to the drive updater.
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
        // The default language is not English; the section-less row in values_data shows the
        // default lang is "cn".
        QVERIFY(!s.english());
        // All three flash defaults lie inside the 0xFFFFFF limit that integers() checks.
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

    // Seventy characters, longer than every limit below.
    const QByteArray sixty(70, 'x');
    // Twenty letters cut to the first 14, A through N.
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
    // Section and key names match in any case; values keep their own.
    QTest::newRow("names compare without case")
        << QByteArray("[hardid]\nstorage=USB\\VID_AAAA&PID_BBBB\n") << "Storage"
        << "USB\\VID_AAAA&PID_BBBB";
    // CRLF endings, spaces around the name and value, and the surrounding double quotes are all
    // removed.
    QTest::newRow("value trimmed, quotes dropped")
        << QByteArray("[CdcForUpdate]\r\n  UsbId =  \"USB\\VID_1111&PID_2222\"  \r\n") << "CdcUsbId"
        << "USB\\VID_1111&PID_2222";
    // A ';' line is a comment even when it looks like a section or key, and lang=en under [Other]
    // belongs to that section, so only lang=ru counts.
    QTest::newRow("comment and other section ignored")
        << QByteArray("; [Language]\n[Other]\nlang=en\n[Language]\n;lang=en\nlang=ru\n") << "lang"
        << "ru";
    // A repeated key does not overwrite: the first value stays.
    QTest::newRow("first key of a name wins") << QByteArray("[Language]\nlang=en\nlang=cn\n") << "lang"
                                              << "en";
    // A key before any section header is dropped, so lang keeps its default "cn".
    QTest::newRow("key without section ignored") << QByteArray("lang=en\n") << "lang"
                                                 << "cn";
    // An empty value replaces the default "Audio update device" with an empty string, whereas an
    // empty number keeps its default.
    QTest::newRow("empty value is empty") << QByteArray("[CdcForUpdate]\nDeviceShow=\n") << "CdcDeviceShow"
                                          << "";
}

void tst_Settings::values()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const Settings s = load(content);
    // Maps each row's key label to the field it names; values.at() throws for a label that is not
    // here, so every row must use one of these seven.
    const std::map<QString, std::u16string> values = {
        {"UpdateType", s.updateType},       {"lang", s.lang},
        {"HidDeviceShow", s.hidDeviceShow}, {"UVC", s.uvcId},
        {"Storage", s.storageId},           {"CdcUsbId", s.cdcUsbId},
        {"CdcDeviceShow", s.cdcDeviceShow}};
    QCOMPARE(q(values.at(key)), expected);
}

// One number per row: the section, the key and its value, what the library keeps, and whether the
// value was refused (the default kept, an error naming the key).
void tst_Settings::integers_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("refused");
    const QByteArray update("Update"), hid("HidForUpdate"), flash("FlashAddr");
    // The rows imply these ranges: waits at most 60000 and not negative, report sizes 1 to 4096,
    // report ids up to 255 and flash addresses up to 0xFFFFFF; priorities may be negative.
    QTest::newRow("decimal") << update << QByteArray("ComWaitBeforeWrite") << QByteArray("4000") << 4000ll
                             << false;
    QTest::newRow("hexadecimal") << flash << QByteArray("ImgAddr") << QByteArray("0x1F000") << 0x1F000ll
                                 << false;
    // Reading stops at the first non-digit, so "12ms" reads as 12 with no error.
    QTest::newRow("digits then text")
        << update << QByteArray("HidWaitBeforeWrite") << QByteArray("12ms") << 12ll << false;
    // An empty number keeps the default silently, unlike text with no digits below.
    QTest::newRow("empty gives default")
        << update << QByteArray("ComWaitBeforeWrite") << QByteArray("") << 3000ll << false;
    QTest::newRow("negative priority disables")
        << hid << QByteArray("Priority") << QByteArray("-1") << -1ll << false;
    QTest::newRow("wait of a minute")
        << update << QByteArray("ComWaitBeforeWrite") << QByteArray("60000") << 60000ll << false;
    QTest::newRow("negative wait") << update << QByteArray("ComWaitBeforeWrite") << QByteArray("-1") << 3000ll
                                   << true;
    // The lowest 32-bit value is still refused as negative rather than wrapping.
    QTest::newRow("most negative wait")
        << update << QByteArray("ComWaitBeforeWrite") << QByteArray("-2147483648") << 3000ll << true;
    // "fast" has no digits and is refused with an error, while an empty value is not.
    QTest::newRow("no digits: a zero wait")
        << update << QByteArray("HidWaitBeforeWrite") << QByteArray("fast") << 1500ll << true;
    QTest::newRow("wait past a minute")
        << update << QByteArray("HidWaitBeforeWrite") << QByteArray("60001") << 1500ll << true;
    QTest::newRow("whole report") << hid << QByteArray("ReportSize") << QByteArray("4096") << 4096ll << false;
    QTest::newRow("small report") << hid << QByteArray("ReportSize") << QByteArray("64") << 64ll << false;
    QTest::newRow("report past 4097 bytes")
        << hid << QByteArray("ReportSize") << QByteArray("4097") << 4096ll << true;
    // 1661992959 fits in 32 bits but is far past 4096.
    QTest::newRow("huge report") << hid << QByteArray("ReportSize") << QByteArray("1661992959") << 4096ll
                                 << true;
    QTest::newRow("empty report") << hid << QByteArray("ReportSize") << QByteArray("0") << 4096ll << true;
    // Taken modulo 2^64, 18446744073709551680 would give 64, an accepted size, so the row checks
    // that it is refused as too large instead.
    QTest::newRow("2^64 + 64 does not wrap to 64")
        << hid << QByteArray("ReportSize") << QByteArray("18446744073709551680") << 4096ll << true;
    QTest::newRow("highest report id")
        << hid << QByteArray("ReportId") << QByteArray("255") << 255ll << false;
    QTest::newRow("report id past a byte")
        << hid << QByteArray("ReportId") << QByteArray("100000") << 0ll << true;
    QTest::newRow("negative report id") << hid << QByteArray("ReportId") << QByteArray("-3") << 0ll << true;
    QTest::newRow("last flash address")
        << flash << QByteArray("UpdateFlagAddr") << QByteArray("0xFFFFFF") << 0xFFFFFFll << false;
    // 0xFFFFFFFF is past the last flash address 0xFFFFFF, so the default 0xD0000 stays.
    QTest::newRow("image address past the flash")
        << flash << QByteArray("ImgAddr") << QByteArray("0xFFFFFFFF") << 0xD0000ll << true;
    QTest::newRow("negative address")
        << flash << QByteArray("ParaAddr") << QByteArray("-1") << 0xF0000ll << true;
    // 0x1000000 is 0xFFFFFF + 1, the first address refused.
    QTest::newRow("address one past the flash")
        << flash << QByteArray("UpdateFlagAddr") << QByteArray("0x1000000") << 0xC0000ll << true;
}

void tst_Settings::integers()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(qint64, expected);
    QFETCH(bool, refused);
    // A key after the refused one is still read.
    const Settings s = load("[" + section + "]\n" + key + "=" + value + "\n[Language]\nlang=en\n");
    const std::map<QByteArray, qint64> values = {{"ComWaitBeforeWrite", s.comWaitBeforeWrite},
                                                 {"HidWaitBeforeWrite", s.hidWaitBeforeWrite},
                                                 {"ReportSize", s.hidReportSize},
                                                 {"ReportId", s.hidReportId},
                                                 {"Priority", s.hidPriority},
                                                 {"UpdateFlagAddr", s.updateFlagAddr},
                                                 {"ImgAddr", s.imgAddr},
                                                 {"ParaAddr", s.paraAddr}};
    // For a refused row this is the key's default, not anything derived from the value.
    QCOMPARE(values.at(key), expected);
    QVERIFY(s.english());
    if (!refused) {
        QVERIFY(s.errors.empty());
        return;
    }
    // A refused value produces exactly one error, and its text names "[section] key", for example
    // "[Update] ComWaitBeforeWrite".
    QCOMPARE(s.errors.size(), size_t(1));
    QVERIFY2(QByteArray::fromStdString(s.errors[0]).contains("[" + section + "] " + key),
             s.errors[0].c_str());
}

// Each value is checked as text on its own: a malformed one keeps its default, the rest of the file
// is read.
void tst_Settings::malformedText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Builds a UTF-16 little-endian file: the FF FE byte order mark, then each unit with its low
    // byte first.
    const auto utf16le = [](const QVector<ushort>& units) {
        QByteArray b("\xFF\xFE", 2);
        for (ushort u : units)
            b.append(char(u & 0xFF)).append(char(u >> 8));
        return b;
    };
    // Both surrogate rows share this prefix, so the DeviceShow value starts with A.
    const QString line = "[HidForUpdate]\r\nDeviceShow=A";
    QVector<ushort> high, low;
    for (QChar c : line) {
        high << c.unicode();
        low << c.unicode();
    }
    // A high surrogate with no low one after it, followed directly by CR LF.
    high << 0xD800;
    // A low surrogate with no high one before it, followed by another A.
    low << 0xDC00 << 0x41;
    for (QChar c : QString("\r\n[Language]\r\nlang=en\r\n")) {
        high << c.unicode();
        low << c.unicode();
    }
    // Starts with a newline, so each UTF-8 row ends its line twice; the [Language] lines after it
    // must still be read.
    const QByteArray tail("\n[Language]\nlang=en\n");
    QTest::newRow("invalid UTF-8 byte")
        << QByteArray("[HidForUpdate]\nDeviceShow=Audio\xFF\n") + tail << "DeviceShow"
        << "Audio update device";
    QTest::newRow("UTF-8 cut sequence")
        << QByteArray("[HidForUpdate]\nDeviceShow=Audio\xE9\x9F\n") + tail << "DeviceShow"
        << "Audio update device";
    QTest::newRow("UTF-8 overlong slash")
        << QByteArray("[HardId]\nStorage=USB\xC0\xAFVID_1\n") + tail << "Storage"
        << "USB\\VID_0EFF&PID_0666";
    QTest::newRow("UTF-8 encoded surrogate")
        << QByteArray("[CdcForUpdate]\nUsbId=\xED\xA0\x80\n") + tail << "UsbId"
        << "USB\\VID_0EFF&PID_AAAA";
    // Text is checked before it is read as a number: "12ms" reads as 12, but "64" followed by an
    // invalid byte keeps the default 4096.
    QTest::newRow("number with an invalid byte")
        << QByteArray("[HidForUpdate]\nReportSize=64\xFF\n") + tail << "ReportSize"
        << "4096";
    QTest::newRow("UTF-16 unpaired high surrogate") << utf16le(high) << "DeviceShow"
                                                    << "Audio update device";
    QTest::newRow("UTF-16 unpaired low surrogate") << utf16le(low) << "DeviceShow"
                                                   << "Audio update device";
}

void tst_Settings::malformedText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const Settings s = load(content);
    // ReportSize is compared as text so the number row fits the same table.
    const std::map<QString, QString> values = {{"DeviceShow", q(s.hidDeviceShow)},
                                               {"Storage", q(s.storageId)},
                                               {"UsbId", q(s.cdcUsbId)},
                                               {"ReportSize", QString::number(s.hidReportSize)}};
    QCOMPARE(values.at(key), expected);
    QVERIFY(s.english());
    // Exactly one error, naming the key as the file spells it, such as "UsbId" in the CdcForUpdate
    // section.
    QCOMPARE(s.errors.size(), size_t(1));
    QVERIFY2(QString::fromStdString(s.errors[0]).contains(key), s.errors[0].c_str());
}

// A file of 100,000 sections is read in one pass; a section named again, in another case, goes on
// with the first one.
void tst_Settings::manySections()
{
    QByteArray content("[Language]\n");
    // Reserved once so the loop appends without regrowing.
    content.reserve(1 << 20);
    // The section lines add 888,890 bytes: 10 names of 5 bytes, 90 of 6, 900 of 7, 9000 of 8 and
    // 90000 of 9.
    for (int i = 0; i < 100000; ++i)
        content += "[s" + QByteArray::number(i) + "]\n";
    // [LANGUAGE] reopens the first section in another case, so lang=en lands there; [s99999] names
    // an existing section again before [HidForUpdate].
    content += "[LANGUAGE]\nlang=en\n[s99999]\n[HidForUpdate]\nReportSize=64\n";
    // Keeps the file under 1 MiB: about 0.89 MB of sections plus the short lines around them.
    QVERIFY(content.size() < (1 << 20));
    const Settings s = load(content);
    QVERIFY(s.english());
    // A value after all those sections still reaches its field.
    QCOMPARE(s.hidReportSize, 64);
}

void tst_Settings::updaterKind_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<UpdaterKind>("kind");
    QTest::addColumn<bool>("english");
    // Type names compare without case, so "Com" and "com" both give the serial updater.
    QTest::newRow("Com") << QByteArray("Com") << UpdaterKind::Serial << true;
    QTest::newRow("com lower case") << QByteArray("com") << UpdaterKind::Serial << true;
    QTest::newRow("dfu") << QByteArray("dfu") << UpdaterKind::Dfu << true;
    QTest::newRow("HID") << QByteArray("HID") << UpdaterKind::Hid << true;
    // Dfu2 gives the drive updater, not the Dfu one.
    QTest::newRow("Dfu2 is the drive") << QByteArray("Dfu2") << UpdaterKind::Drive << true;
    QTest::newRow("UDisk") << QByteArray("UDisk") << UpdaterKind::Drive << true;
}

void tst_Settings::updaterKind()
{
    QFETCH(QByteArray, type);
    QFETCH(UpdaterKind, kind);
    // lang=en comes after UpdateType, so english() also shows that the type line did not stop the
    // read.
    const Settings s = load("[Update]\nUpdateType=" + type + "\n[Language]\nlang=en\n");
    QCOMPARE(vexlo::updaterKindFromName(s.updateType), kind);
    QCOMPARE(s.english(), true);
    // The language value is compared with its case, so "EN" is not English, unlike type names.
    QCOMPARE(load("[Language]\nlang=EN\n").english(), false);
}

void tst_Settings::encodings_data()
{
    QTest::addColumn<QByteArray>("content");
    // The same text goes out under four encodings; the DeviceShow value is not ASCII, so a wrong
    // decoding would show in it.
    const QString text =
        QStringLiteral("[Language]\r\nlang=en\r\n[HidForUpdate]\r\nDeviceShow=音频升级设备\r\n");
    // The byte order marks are FF FE for little-endian and FE FF for big-endian; each QChar is one
    // UTF-16 unit, written in the matching byte order.
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // Without a byte order mark, the file is read as UTF-8.
    QTest::newRow("UTF-8") << text.toUtf8();
    // EF BB BF is the UTF-8 byte order mark; it must not become part of the first section name.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-16 LE with BOM") << le;
    QTest::newRow("UTF-16 BE with BOM") << be;
}

void tst_Settings::encodings()
{
    QFETCH(QByteArray, content);
    const Settings s = load(content);
    // english() being true shows that the first line, [Language], was read despite any byte order
    // mark in front of it.
    QVERIFY(s.english());
    QCOMPARE(q(s.hidDeviceShow), QStringLiteral("音频升级设备"));
}

VISTRO_TEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
