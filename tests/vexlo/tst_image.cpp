// Update image preparation and the transports' packets, against golden bytes.
#include "Crc32.h"
#include "Image.h"
#include "Packets.h"
#include "TestMain.h"
#include "UpdaterBase.h"
#include "VexloTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <random>
#include <unistd.h>

using namespace vexlo;

// Registers ImageError so it can be used as a QTest data column.
Q_DECLARE_METATYPE(ImageError)

namespace {

QByteArray bytes(const uint8_t* p, size_t n)
{
    // The int conversion limits this helper to buffers below 2 GB, which is enough for every image
    // used here.
    return QByteArray(reinterpret_cast<const char*>(p), int(n));
}

template <class C> QByteArray bytes(const C& c)
{
    return bytes(c.data(), c.size());
}

// Little-endian read of 4 bytes. The caller must keep at + 3 inside v.
uint32_t get32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// Deterministic bytes: the same seed gives the same sequence on every run, so goldens and CRCs
// repeat. Only the low byte of each 32-bit draw is kept.
std::vector<uint8_t> pattern(size_t n, uint32_t seed = 1)
{
    std::vector<uint8_t> v(n);
    std::mt19937 gen(seed);
    for (auto& b : v)
        b = uint8_t(gen());
    return v;
}

// A large image that carries the layout marker.
std::vector<uint8_t> largeImage(size_t n = kLayoutThreshold + 0x100, bool marker = true)
{
    // The default size is 0x100 bytes past kLayoutThreshold, large enough for stampImage to stamp
    // it. The marker, when asked for, overwrites the random bytes at kMarkerOffset.
    std::vector<uint8_t> v = pattern(n);
    if (marker)
        std::copy(std::begin(kLayoutMarker), std::end(kLayoutMarker), v.begin() + kMarkerOffset);
    return v;
}

// The 10-byte image behind the header goldens: its size and CRC appear in every golden row.
const uint8_t kTen[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

} // namespace

class tst_Image : public QObject
{
    Q_OBJECT

private slots:
    void jamcrcKnownValues_data();
    void jamcrcKnownValues();
    void jamcrcFastPathMatchesTable();
    void header_data();
    void header();
    void modePackets_data();
    void modePackets();
    void modeReports();
    void serialPreamble();
    void hidReports_data();
    void hidReports();
    void stamping_data();
    void stamping();
    void infoBlock();
    void prepare();
    void prepareRefusals_data();
    void prepareRefusals();

private:
    QString writeFile(const std::vector<uint8_t>& content);
    QTemporaryDir m_dir;
};

// Always the same name, so each call replaces the previous image. A failed open stops the whole
// run.
QString tst_Image::writeFile(const std::vector<uint8_t>& content)
{
    const QString path = m_dir.filePath("image.img");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the image");
    f.write(reinterpret_cast<const char*>(content.data()), qint64(content.size()));
    return path;
}

void tst_Image::jamcrcKnownValues_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<uint>("crc");
    // JAMCRC is CRC-32 without the final inversion. 0x340BC6D9 is therefore the complement of
    // CRC-32's check value 0xCBF43926, and empty input gives back the initial 0xFFFFFFFF.
    QTest::newRow("check string") << QByteArray("123456789") << 0x340BC6D9u;
    QTest::newRow("empty") << QByteArray() << 0xFFFFFFFFu;
    QTest::newRow("one byte") << QByteArray("a") << 0x174841BCu;
}

void tst_Image::jamcrcKnownValues()
{
    QFETCH(QByteArray, input);
    QFETCH(uint, crc);
    const auto* p = reinterpret_cast<const uint8_t*>(input.constData());
    QCOMPARE(jamcrc(p, size_t(input.size())), crc);
    // The table path started from kJamCrcInit must agree with jamcrc for every input.
    QCOMPARE(jamcrcUpdateTable(kJamCrcInit, p, size_t(input.size())), crc);
}

// The folding path takes whole 16-byte blocks from 64 bytes on: every length and alignment around
// those edges, and a running CRC continued across calls, must give the table's answer.
void tst_Image::jamcrcFastPathMatchesTable()
{
    // 64 spare bytes leave room for the largest offset (15) plus the longest length (4096).
    const std::vector<uint8_t> data = pattern(4096 + 64, 7);
    // Offsets 0, 3, 6, 9, 12 and 15 put the start at different positions within a 16-byte block.
    for (size_t offset = 0; offset < 16; offset += 3) {
        for (size_t n : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 255, 1000, 4096}) {
            const uint32_t expected = jamcrcUpdateTable(kJamCrcInit, data.data() + offset, n);
            QCOMPARE(jamcrc(data.data() + offset, n), expected);
            // Splitting at n / 2 and continuing with jamcrcUpdate checks that a running CRC picks
            // up exactly where it stopped. For n = 0 both halves are empty.
            const size_t half = n / 2;
            QCOMPARE(jamcrcUpdate(jamcrc(data.data() + offset, half), data.data() + offset + half, n - half),
                     expected);
        }
    }
}

void tst_Image::header_data()
{
    QTest::addColumn<bool>("wholeFlash");
    QTest::addColumn<uint>("imgAddr");
    QTest::addColumn<uint>("flagAddr");
    QTest::addColumn<uint>("time");
    QTest::addColumn<QByteArray>("golden");
    QTest::newRow("image area, default addresses")
        << false << 0xD0000u << 0xC0000u << 0x5F000000u
        << QByteArray::fromHex(
               "494d470000000000000000000000000000000d0000000c000a0000000000005fde8a30a684a8dfda");
    QTest::newRow("whole flash, default addresses")
        << true << 0xD0000u << 0xC0000u << 0x5F000000u
        << QByteArray::fromHex(
               "465700000000000000000000000000000000000000000c000a0000000000005f0f99266384a8dfda");
    QTest::newRow("image area, configured addresses")
        << false << 0x123456u << 0x7890ABu << 0x12345678u
        << QByteArray::fromHex(
               "494d470000000000000000000000000056341200ab9078000a000000785634127db7291184a8dfda");
    QTest::newRow("whole flash, configured addresses")
        << true << 0x123456u << 0x7890ABu << 0x12345678u
        << QByteArray::fromHex(
               "4657000000000000000000000000000000000000ab9078000a0000007856341204490a3984a8dfda");
}

void tst_Image::header()
{
    QFETCH(bool, wholeFlash);
    QFETCH(uint, imgAddr);
    QFETCH(uint, flagAddr);
    QFETCH(uint, time);
    QFETCH(QByteArray, golden);
    HeaderFields f;
    f.wholeFlash = wholeFlash;
    f.imgAddr = imgAddr;
    f.updateFlagAddr = flagAddr;
    f.time = time;
    const UvcUpdateHeader h = buildHeader(f, kTen, sizeof kTen);
    QCOMPARE(bytes(h), golden);
    // The header CRC covers the first 32 bytes only: another image of the same size changes the
    // image CRC and nothing else.
    uint8_t other[10];
    std::copy(std::begin(kTen), std::end(kTen), other);
    // Flips every bit of the last byte, so the image CRC must change while the size stays 10.
    other[9] ^= 0xFF;
    const QByteArray changed = bytes(buildHeader(f, other, sizeof other));
    // The header is 40 bytes. Bytes 0 to 35 stay equal and only the last 4, the image CRC, differ.
    QCOMPARE(changed.left(36), golden.left(36));
    QVERIFY(changed.mid(36) != golden.mid(36));
}

void tst_Image::modePackets_data()
{
    QTest::addColumn<UpdaterKind>("kind");
    QTest::addColumn<bool>("updateAll");
    QTest::addColumn<QByteArray>("golden");
    QTest::newRow("serial") << UpdaterKind::Serial << false << QByteArray::fromHex("990004e988636f6d00");
    QTest::newRow("drive") << UpdaterKind::Drive << true << QByteArray::fromHex("990006e888756469736b00");
    // DFU is the one kind tested in both modes, and its whole-flash and image-area packets differ.
    QTest::newRow("DFU whole flash") << UpdaterKind::Dfu << true
                                     << QByteArray::fromHex("9900059e886466756100");
    QTest::newRow("DFU image area") << UpdaterKind::Dfu << false
                                    << QByteArray::fromHex("9900058f886466757000");
    QTest::newRow("HID") << UpdaterKind::Hid << false << QByteArray::fromHex("990004ed8868696400");
}

void tst_Image::modePackets()
{
    QFETCH(UpdaterKind, kind);
    QFETCH(bool, updateAll);
    QFETCH(QByteArray, golden);
    const UvcModePacket p = modePacket(modeText(kind, updateAll));
    // Each packet is its text's bytes followed by zeros up to kModePacketSize.
    QCOMPARE(bytes(p), golden + QByteArray(int(kModePacketSize) - golden.size(), '\0'));
}

void tst_Image::modeReports()
{
    const UvcModePacket p = modePacket("udisk");
    // The requested size excludes the report id: 4096 asked for gives 4097 bytes, id 5 first and
    // the packet from byte 1.
    const std::vector<uint8_t> report = hidModeReport(5, 4096, p);
    QCOMPARE(report.size(), size_t(4097));
    QCOMPARE(report[0], uint8_t(5));
    QCOMPARE(bytes(report).mid(1, 10), QByteArray::fromHex("990006e888756469736b"));
    // Everything from byte 37 on is zero, so the packet and its padding sit in bytes 1 to 36.
    QCOMPARE(bytes(report).mid(37), QByteArray(4097 - 37, '\0'));
    // A report shorter than the packet carries what fits and no more.
    QCOMPARE(bytes(hidModeReport(0, 4, p)), QByteArray::fromHex("00990006e8"));

    const auto frame = serialModeFrame(modePacket("com"));
    // The serial frame is always 64 bytes: the packet, then zeros.
    QCOMPARE(bytes(frame), QByteArray::fromHex("990004e988636f6d00") + QByteArray(64 - 9, '\0'));
}

void tst_Image::serialPreamble()
{
    HeaderFields f;
    f.imgAddr = 0xD0000;
    f.updateFlagAddr = 0xC0000;
    f.time = 0x5F000000;
    const UvcUpdateHeader h = buildHeader(f, kTen, 5);
    const auto p = vexlo::serialPreamble(h, 5);
    // 69 bytes: a 5-byte prefix, the 40-byte header, then 24 zeros.
    QCOMPARE(p.size(), size_t(69));
    QCOMPARE(bytes(p).left(5), QByteArray::fromHex("6699450000"));
    QCOMPARE(bytes(p).mid(5, 40), bytes(h));
    QCOMPARE(bytes(p).mid(45), QByteArray(24, '\0'));
    // Bytes 2-4 hold, little-endian, the image size plus the 64 bytes after the prefix. 5 + 64 =
    // 0x45 gives 45 00 00, and 0x123456 + 64 = 0x123496 gives 96 34 12.
    QCOMPARE(bytes(vexlo::serialPreamble(h, 0x123456)).mid(2, 3), QByteArray::fromHex("963412"));
}

void tst_Image::hidReports_data()
{
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<int>("reports");
    QTest::newRow("one byte") << 1 << 1;
    // Each report carries 4096 stream bytes after its id byte, and the stream starts with an
    // 80-byte head: 80 + 4016 = 4096 fills one report, and one more byte needs a second.
    QTest::newRow("fills one report exactly") << 4016 << 1;
    QTest::newRow("one byte into a second report") << 4017 << 2;
    QTest::newRow("three full reports") << 3 * 4096 - 80 << 3;
    QTest::newRow("one byte past three reports") << 3 * 4096 - 79 << 4;
}

void tst_Image::hidReports()
{
    QFETCH(int, imageSize);
    QFETCH(int, reports);
    const std::vector<uint8_t> image = pattern(size_t(imageSize), 3);
    HeaderFields f;
    const UvcUpdateHeader h = buildHeader(f, image.data(), image.size());
    QCOMPARE(hidReportCount(image.size()), size_t(reports));

    // The reports put back together are the stream: head, image, zero padding.
    QByteArray stream;
    std::vector<uint8_t> report(kHidReportSize);
    for (int i = 0; i < reports; ++i) {
        hidReport(size_t(i), h, image.data(), image.size(), report.data());
        // Byte 0 of every report is the report id, always 0 here. It is dropped before the
        // payloads are joined.
        QCOMPARE(report[0], uint8_t(0));
        stream += bytes(report).mid(1);
    }
    // The expected head: 0x66 0x99, zeros, the 40-byte header at 16 to 55, then zeros up to byte
    // 80.
    QByteArray head(80, '\0');
    head[0] = char(0x66);
    head[1] = char(0x99);
    head.replace(16, 40, bytes(h));
    QCOMPARE(stream.left(80), head);
    QCOMPARE(stream.mid(80, imageSize), bytes(image));
    // The last report is padded with zeros after the image's final byte.
    QCOMPARE(stream.mid(80 + imageSize), QByteArray(stream.size() - 80 - imageSize, '\0'));
}

void tst_Image::stamping_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stamped");
    // An image must be larger than kLayoutThreshold to be stamped at all. At exactly that size it
    // is left byte for byte as it was.
    QTest::newRow("exactly 0xD0000 bytes: header only") << int(kLayoutThreshold) << true << "AB" << false;
    QTest::newRow("marker and text") << int(kLayoutThreshold + 1) << true << "AB" << true;
    QTest::newRow("no marker: text and CRC only") << int(kLayoutThreshold + 0x80) << false << "AB" << true;
    QTest::newRow("no text: token and CRC only") << int(kLayoutThreshold + 0x80) << true << "" << true;
}

void tst_Image::stamping()
{
    QFETCH(int, size);
    QFETCH(bool, marker);
    QFETCH(QString, text);
    QFETCH(bool, stamped);
    const std::vector<uint8_t> original = largeImage(size_t(size), marker);
    std::vector<uint8_t> image = original;
    const std::u16string info(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    const bool token = stampImage(image, PrepareInputs{0x12345678, info});
    // stampImage reports true only when it wrote a token, which needs both a stampable size and
    // the marker.
    QCOMPARE(token, stamped && marker);
    if (!stamped) {
        QVERIFY(image == original);
        return;
    }
    // The token 0x12345678 little-endian, followed by its complement 0xEDCBA987, also
    // little-endian.
    const QByteArray tokenBytes = QByteArray::fromHex("78563412"
                                                      "87a9cbed");
    QCOMPARE(bytes(image).mid(int(kTokenOffset), 8) == tokenBytes, marker);
    const QByteArray block = bytes(image).mid(int(kInfoBlockOffset), int(kInfoBlockSize));
    if (text.isEmpty()) {
        // Empty text leaves the info block untouched. Only the token and the image CRC change.
        QCOMPARE(block, bytes(original).mid(int(kInfoBlockOffset), int(kInfoBlockSize)));
    } else {
        // The leading word is kInfoDataSize, 0x420, little-endian. Byte 13 is set to 1, and the
        // text sits at 116 as single bytes with a terminating NUL.
        QCOMPARE(block.left(4), QByteArray::fromHex("20040000"));
        QCOMPARE(block.at(13), '\x01');
        QCOMPARE(block.mid(116, 3), QByteArray("AB\0", 3));
    }
    // The image CRC covers everything from byte 256 to the end and is stored little-endian at
    // kImageCrcOffset.
    QCOMPARE(get32(image, kImageCrcOffset), jamcrc(image.data() + 256, image.size() - 256));
    // Everything else of the image is as it was.
    for (size_t i = 0; i < image.size(); ++i) {
        const bool stampedByte = (i >= kImageCrcOffset && i < kImageCrcOffset + 4) ||
                                 (i >= kTokenOffset && i < kTokenOffset + 8) ||
                                 (i >= kInfoBlockOffset && i < kInfoBlockOffset + kInfoBlockSize);
        if (!stampedByte && image[i] != original[i])
            QFAIL(qPrintable(QString("byte %1 changed").arg(i)));
    }
}

void tst_Image::infoBlock()
{
    // A valid block keeps its data outside the flag and the text field.
    std::vector<uint8_t> block(kInfoBlockSize, 0);
    const std::vector<uint8_t> data = pattern(kInfoDataSize, 9);
    std::copy(data.begin(), data.end(), block.begin() + 8);
    // Builds a block that passes the check: the size word 0x0420 at 0, the data's CRC at 4, and
    // the data from byte 8 on.
    block[0] = 0x20;
    block[1] = 0x04;
    const uint32_t crc = jamcrc(block.data() + 8, kInfoDataSize);
    for (int i = 0; i < 4; ++i)
        block[size_t(4 + i)] = uint8_t(crc >> (8 * i));
    std::vector<uint8_t> valid = block;
    writeInfoBlock(u"XY", valid.data());
    QCOMPARE(valid[116], uint8_t('X'));
    QCOMPARE(valid[117], uint8_t('Y'));
    // The text field runs from 116 to 147: "XY" takes two bytes, and the remaining 29 up to 146
    // are zeroed.
    QCOMPARE(bytes(valid).mid(118, 29), QByteArray(29, '\0'));
    QCOMPARE(valid[13], uint8_t(1));
    for (size_t i = 8; i < kInfoBlockSize; ++i)
        if (i != 13 && (i < 116 || i >= 147) && valid[i] != block[i])
            QFAIL(qPrintable(QString("data byte %1 changed").arg(i)));
    // The stored CRC is recomputed after the flag and the text are written.
    QCOMPARE(get32(valid, 4), jamcrc(valid.data() + 8, kInfoDataSize));

    // A broken block is cleared first; a long text keeps 31 characters.
    std::vector<uint8_t> broken = block;
    // One flipped CRC bit is enough for the block to be treated as broken.
    broken[4] ^= 1;
    writeInfoBlock(u"0123456789012345678901234567890123456789", broken.data());
    // The field holds 32 bytes, so only the first 31 characters are kept before the NUL.
    QCOMPARE(bytes(broken).mid(116, 32), QByteArray("0123456789012345678901234567890\0", 32));
    // Clearing zeroes the data outside the flag and the text. The size word and the CRC are then
    // rewritten.
    QCOMPARE(bytes(broken).mid(14, 102), QByteArray(102, '\0'));
    QCOMPARE(get32(broken, 0), kInfoDataSize);
    QCOMPARE(get32(broken, 4), jamcrc(broken.data() + 8, kInfoDataSize));
}

void tst_Image::prepare()
{
    CUVCUpdaterBase updater(UpdaterKind::Drive);
    // The header checks below show the order: the update flag address comes first, then the image
    // address.
    updater.setFlashAddresses(0xC0000, 0xD0000, 0xF0000);
    updater.setInfoText(u"line 7");
    const std::vector<uint8_t> file = largeImage();
    const std::string path = writeFile(file).toStdString();
    UvcUpdateHeader h;

    // Time 0x5F000000 goes into the header and tick 4242 becomes the token. The updater keeps the
    // stamped image, which must match what stampImage makes from the same inputs.
    QCOMPARE(prepareImage(path, updater, h, 0x5F000000, 4242), ImageError::None);
    QCOMPARE(updater.token(), 4242u);
    std::vector<uint8_t> expected = file;
    stampImage(expected, PrepareInputs{4242, u"line 7"});
    QVERIFY(updater.image() == expected);
    HeaderFields f;
    f.imgAddr = 0xD0000;
    f.updateFlagAddr = 0xC0000;
    f.time = 0x5F000000;
    QCOMPARE(bytes(h), bytes(buildHeader(f, expected.data(), expected.size())));

    // A tick of 0 never becomes the token: QueryMagic(0) would clear the enumerated flag.
    QCOMPARE(prepareImage(path, updater, h, 1, 0), ImageError::None);
    QCOMPARE(updater.token(), 1u);

    // Whole flash; an image without the marker leaves the token as it was.
    updater.setUpdateAll(1);
    const std::string plain = writeFile(pattern(100)).toStdString();
    QCOMPARE(prepareImage(plain, updater, h, 7, 999), ImageError::None);
    QCOMPARE(updater.token(), 1u);
    QCOMPARE(bytes(h).left(4), QByteArray("FW\0\0", 4));
    QCOMPARE(bytes(h).mid(16, 4), QByteArray(4, '\0'));
    QCOMPARE(updater.image().size(), size_t(100));
}

void tst_Image::prepareRefusals_data()
{
    QTest::addColumn<qint64>("size"); // -1: no file
    QTest::addColumn<ImageError>("error");
    QTest::newRow("missing file") << qint64(-1) << ImageError::Unreadable;
    QTest::newRow("empty file") << qint64(0) << ImageError::Empty;
    QTest::newRow("larger than the frame can carry") << qint64(kMaxImageSize + 1) << ImageError::TooLarge;
    // Files are sparse, so the largest allowed size costs no disk space.
    QTest::newRow("largest allowed") << qint64(kMaxImageSize) << ImageError::None;
}

void tst_Image::prepareRefusals()
{
    QFETCH(qint64, size);
    QFETCH(ImageError, error);
    const QString path = m_dir.filePath("refused.img");
    // Removes any file from an earlier row so that the missing-file row really has none.
    QFile::remove(path);
    if (size >= 0) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    // Starts at 1, not 0, so an unchanged value cannot pass for a result on the empty-file row.
    size_t seen = 1;
    QCOMPARE(checkImageFile(path.toStdString(), &seen), error);
    if (error == ImageError::None)
        return;
    CUVCUpdaterBase updater(UpdaterKind::Serial);
    // Stale image bytes and a 0xEE-filled header: a refusal must empty the first and zero all 40
    // bytes of the second.
    updater.image().assign(10, 1);
    UvcUpdateHeader h;
    h.fill(0xEE);
    QCOMPARE(prepareImage(path.toStdString(), updater, h, 1, 1), error);
    QVERIFY(updater.image().empty());
    QCOMPARE(bytes(h), QByteArray(40, '\0'));
}

VISTRO_TEST_GUILESS_MAIN(tst_Image)
#include "tst_image.moc"
