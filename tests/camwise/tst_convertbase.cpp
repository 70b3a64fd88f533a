/*
 * Checks ConvertBase and the camwise pixel repackings. The repackings between I420, NV12 and YUY2
 * are compared byte for byte, with guard bytes after the output. The first-video gate decides
 * which frames prepareFrameInfo accepts and how it sets the running time stamp. The 20 ms audio
 * chunk size comes from a PCM format, and pushed audio is split into buffer entries stamped from
 * the video clock. The audio tests follow the order the class needs: setStreamInfo for the format,
 * a video frame to open the gate, prepareFrameInfo for the audio, then PushAudioDataToBuffer,
 * after which chunks() drains what was stored.
 */
#include <QTest>

#include <vector>

#include "PcmFormat.h"
#include "TestMain.h"
#include "keelson/LogTestControl.h"
#include "recording/ConvertBase.h"

using camwise::ConvertBase;
using camwise::FrameInfoHeader;

namespace {

using Bytes = std::vector<uint8_t>;

// Defaults to a 4 x 2 image, frame number 1 and 30 fps. The 30 and every other field come back
// unchanged in the header that gateAndRefusals checks.
tagUSB_FRAME_INFO frame(uint32_t type, int32_t stamp, Bytes& d, uint32_t w = 4, uint32_t h = 2,
                        uint32_t num = 1)
{
    tagUSB_FRAME_INFO f{};
    f.nTimeStamp = stamp;
    f.dwStreamType = type;
    f.dwWidth = w;
    f.dwHeight = h;
    f.dwFrameRate = 30;
    f.dwFrameNum = num;
    // Points at d's bytes rather than copying them, so d must stay alive and keep its size while
    // the frame is in use.
    f.pBuffer = d.data();
    f.dwBufSize = uint32_t(d.size());
    return f;
}

// Drains the audio buffer: (length, stamp) per chunk.
std::vector<std::pair<int, int>> chunks(ConvertBase& c)
{
    std::vector<std::pair<int, int>> out;
    FrameInfoHeader* h = nullptr;
    // Each getFrame is followed by a release so the loop reaches the next entry. It ends when no
    // entry is left, so the buffer is empty afterwards.
    while (c.audioBuffer().getFrame(&h)) {
        out.emplace_back(int(h->dwBufSize), h->nTimeStamp);
        (void)c.audioBuffer().releaseFrame(); // the frame just taken
    }
    return out;
}

// Plain byte-by-byte forms of the repackings, to check the vector paths on wider images.
Bytes referenceConvert(const QString& function, int w, int h, const Bytes& src)
{
    // y is the luma size and q one quarter-size chroma plane. For 4 x 2, y = 8 and q = 2, so the
    // output holds 12 bytes.
    const size_t y = size_t(w) * h, q = y / 4;
    Bytes out(y + 2 * q);
    if (function == "YUY2ToYV12") {
        for (int r = 0; r < h; ++r) {
            for (int x = 0; x < w; ++x)
                out[size_t(r) * w + x] = src[(size_t(r) * w + x) * 2];
            // Only even rows give chroma, and row r fills chroma row r / 2. Odd rows contribute
            // luma alone.
            if (r % 2 == 0) {
                // In each pair of an even row, U is byte 1 and V byte 3. Row 0 of 1 20 2 30 3 21 4
                // 31 yields V 30 31, then U 20 21.
                for (int p = 0; p < w / 2; ++p) {
                    out[y + q + size_t(r / 2) * (w / 2) + p] = src[(size_t(r) * w + 2 * p) * 2 + 1]; // U last
                    out[y + size_t(r / 2) * (w / 2) + p] = src[(size_t(r) * w + 2 * p) * 2 + 3]; // V first
                }
            }
        }
        return out;
    }
    // Both planar forms share the luma plane unchanged; only the chroma after it is reordered.
    std::copy(src.begin(), src.begin() + y, out.begin());
    for (size_t i = 0; i < q; ++i) {
        // I420 holds the U plane and then the V plane, while NV12 interleaves them as U V pairs.
        // The else branch undoes this: from 20 30 21 31 it takes U 20 21 and V 30 31.
        if (function == "I420ToNV12") {
            out[y + 2 * i] = src[y + i];
            out[y + 2 * i + 1] = src[y + q + i];
        } else {
            out[y + i] = src[y + 2 * i];
            out[y + q + i] = src[y + 2 * i + 1];
        }
    }
    return out;
}

// Deterministic filler from a multiplicative hash of the index, so each data row gets the same
// varied bytes on every run.
Bytes noise(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i * 2654435761u) >> 11);
    return b;
}

} // namespace

// Lets Bytes serve as a QTest column type and be read with QFETCH.
Q_DECLARE_METATYPE(Bytes)

class TestConvertBase : public QObject
{
    Q_OBJECT
private slots:
    // Each repacking on a 4 x 2 image (6 x 4 for the wider rows), byte for byte.
    void conversions_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Bytes>("src");
        QTest::addColumn<Bytes>("expected");
        // Y 1..8, U 20 21, V 30 31
        QTest::newRow("I420 to NV12")
            << "I420ToNV12" << 4 << 2 << Bytes{1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 30, 31}
            << Bytes{1, 2, 3, 4, 5, 6, 7, 8, 20, 30, 21, 31};
        QTest::newRow("NV12 to I420")
            << "NV12ToI420" << 4 << 2 << Bytes{1, 2, 3, 4, 5, 6, 7, 8, 20, 30, 21, 31}
            << Bytes{1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 30, 31};
        // Row 0: (Y0 U Y1 V) = (1 20 2 30) (3 21 4 31); row 1 chroma (90..93) is not used.
        QTest::newRow("YUY2 to YV12, chroma from row 0")
            << "YUY2ToYV12" << 4 << 2 << Bytes{1, 20, 2, 30, 3, 21, 4, 31, 5, 90, 6, 91, 7, 92, 8, 93}
            << Bytes{1, 2, 3, 4, 5, 6, 7, 8, 30, 31, 20, 21};
        // Chroma differs per row here, so a converter that read chroma from odd rows would not
        // match. The values u = 100 + 10r + p and v = 200 + 10r + p stay below 256.
        Bytes yuy2;
        Bytes yv12(6 * 4 * 3 / 2);
        for (int r = 0; r < 4; ++r)
            for (int p = 0; p < 3; ++p) {
                const uint8_t y0 = uint8_t(r * 6 + 2 * p), y1 = uint8_t(y0 + 1);
                const uint8_t u = uint8_t(100 + r * 10 + p), v = uint8_t(200 + r * 10 + p);
                yuy2.insert(yuy2.end(), {y0, u, y1, v});
                yv12[size_t(r * 6 + 2 * p)] = y0;
                yv12[size_t(r * 6 + 2 * p + 1)] = y1;
                if (r % 2 == 0) {
                    // Chroma row r / 2 holds 3 bytes per plane: V starts at 24 and U at 30. Row 2,
                    // pair 1 puts v = 221 at 28 and u = 121 at 34.
                    yv12[size_t(24 + (r / 2) * 3 + p)] = v;
                    yv12[size_t(24 + 6 + (r / 2) * 3 + p)] = u;
                }
            }
        QTest::newRow("YUY2 to YV12, 6 x 4, rows 0 and 2") << "YUY2ToYV12" << 6 << 4 << yuy2 << yv12;
        // Widths whose rows hold whole vector blocks and a remainder, against the plain forms.
        for (const char* f : {"I420ToNV12", "NV12ToI420", "YUY2ToYV12"}) {
            for (int w : {100, 1922}) {
                // Source size is w*h*2 for YUY2 and w*h*3/2 for planar input. At 100 x 6 that is
                // 1200 or 900 bytes.
                const int h = 6;
                const Bytes src =
                    noise(QString(f) == "YUY2ToYV12" ? size_t(w) * h * 2 : size_t(w) * h * 3 / 2);
                QTest::addRow("%s, %d x %d, vector and remainder", f, w, h)
                    << f << w << h << src << referenceConvert(f, w, h, src);
            }
        }
        // A refused call must return 0. Since expected is empty, conversions then checks that all
        // eight guard bytes are untouched.
        QTest::newRow("odd width is refused") << "NV12ToI420" << 3 << 2 << Bytes(9, 1) << Bytes();
        QTest::newRow("zero height is refused") << "YUY2ToYV12" << 4 << 0 << Bytes(8, 1) << Bytes();
    }
    void conversions()
    {
        QFETCH(QString, function);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Bytes, src);
        QFETCH(Bytes, expected);
        Bytes dst(expected.size() + 8, 0xEE); // guard bytes catch an overrun
        int n = 0;
        // Any other function name runs YUY2ToYV12.
        if (function == "I420ToNV12")
            n = camwise::I420ToNV12(src.data(), width, height, dst.data());
        else if (function == "NV12ToI420")
            n = camwise::NV12ToI420(src.data(), width, height, dst.data());
        else
            n = camwise::YUY2ToYV12(src.data(), width, height, dst.data());
        // The count returned must equal the output size. The guard check after it then proves that
        // nothing was written past that count.
        QCOMPARE(n, int(expected.size()));
        QCOMPARE(Bytes(dst.begin(), dst.begin() + n), expected);
        QCOMPARE(Bytes(dst.begin() + n, dst.end()), Bytes(8, 0xEE));
    }

    // The gate: nothing until the first video frame; refused frames neither open it nor move the clock.
    void gateAndRefusals_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<uint>("width");
        QTest::addColumn<uint>("height");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("log");
        // Stream types as the row names give them: 1 audio, 101 MJPEG, 102 H.264, 103 YUY2, 104
        // NV12. 300 is none of these.
        QTest::newRow("audio before video") << 1u << 0u << 0u << 100 << false << "";
        QTest::newRow("unknown type") << 300u << 4u << 2u << 100 << false << "";
        QTest::newRow("MJPEG opens") << 101u << 640u << 480u << 5000 << true << "";
        QTest::newRow("H.264 opens") << 102u << 640u << 480u << 5000 << true << "";
        // Raw frames must hold their whole image. For 4 x 2, YUY2 needs w*h*2 = 16 bytes and NV12
        // needs w*h*3/2 = 12. One byte less is refused, with a log naming the bytes and the size.
        QTest::newRow("YUY2 of full size opens") << 103u << 4u << 2u << 16 << true << "";
        QTest::newRow("YUY2 shorter than its size") << 103u << 4u << 2u << 15 << false << "15 bytes for 4x2";
        QTest::newRow("NV12 of full size opens") << 104u << 4u << 2u << 12 << true << "";
        QTest::newRow("NV12 shorter than its size") << 104u << 4u << 2u << 11 << false << "11 bytes for 4x2";
        // Refused although 5*2*3/2 = 15 bytes is the full size, so the width's parity is checked
        // as well.
        QTest::newRow("NV12 of odd width") << 104u << 5u << 2u << 15 << false << "15 bytes for 5x2";
        // Compressed frames are limited only by byte count here: 5000 bytes pass at 640 x 480, but
        // one byte over kMaxFrameBytes does not.
        QTest::newRow("frame larger than the buffers")
            << 101u << 1920u << 1080u << int(ConvertBase::kMaxFrameBytes + 1) << false
            << "more than the 8294400";
        QTest::newRow("empty video frame") << 101u << 640u << 480u << 0 << false << "has no data";
    }
    void gateAndRefusals()
    {
        QFETCH(uint, type);
        QFETCH(uint, width);
        QFETCH(uint, height);
        QFETCH(int, bytes);
        QFETCH(bool, accepted);
        QFETCH(QString, log);
        // Captures the log lines written during the row, for the check below.
        keelson::LogCapture capture;
        ConvertBase c;
        Bytes d(size_t(bytes), 7);
        tagUSB_FRAME_INFO f = frame(type, 4242, d, width, height, 9);
        QCOMPARE(c.prepareFrameInfo(&f), accepted);
        // A refused frame leaves the gate closed and the running stamp at 0. An accepted one opens
        // the gate and takes the frame's stamp.
        QCOMPARE(c.waitingForFirstVideo(), !accepted);
        QCOMPARE(c.runningTimeStamp(), accepted ? 4242 : 0);
        if (!log.isEmpty())
            QVERIFY2(capture.contains(log.toStdString()), capture.dump().c_str());
        if (accepted) {
            const FrameInfoHeader& h = c.frameHeader();
            QCOMPARE(h.dwStreamType, int32_t(type));
            QCOMPARE(h.dwWidth, width);
            QCOMPARE(h.dwHeight, height);
            QCOMPARE(h.nTimeStamp, 4242);
            QCOMPARE(h.dwFrameRate, 30u);
            QCOMPARE(h.dwFrameNum, 9u);
            // The header keeps the caller's pointer, not a copy of the bytes.
            QCOMPARE(h.pBuffer, static_cast<const uint8_t*>(d.data()));
            QCOMPARE(h.dwBufSize, uint32_t(bytes));
            // Audio is accepted from now on.
            Bytes a(10, 1);
            // Once the gate is open, audio is accepted, but its stamp 9999 leaves the clock at the
            // video's 4242.
            tagUSB_FRAME_INFO af = frame(1, 9999, a);
            QVERIFY(c.prepareFrameInfo(&af));
            QCOMPARE(c.runningTimeStamp(), 4242); // audio does not move the clock
        }
        // A null frame is refused whether or not the gate was opened.
        QVERIFY(!c.prepareFrameInfo(nullptr));
    }

    void chunkSizes_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<uint>("chunk");
        // A 20 ms chunk is 48000 × 2 channels × 2 bytes × 0.02 = 3840. Mono at 16 kHz gives 16000
        // × 2 × 0.02 = 640. A zero channel count or rate gives 0.
        QTest::newRow("stereo 48 kHz 16-bit") << 2 << 48000 << 16 << 3840u;
        QTest::newRow("mono 16 kHz 16-bit") << 1 << 16000 << 16 << 640u;
        QTest::newRow("no channels") << 0 << 48000 << 16 << 0u;
        QTest::newRow("no rate") << 2 << 0 << 16 << 0u;
    }
    void chunkSizes()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(uint, chunk);
        QCOMPARE(ConvertBase::audioChunkSize(pcmFormat(uint16_t(channels), uint32_t(rate), uint16_t(bits))),
                 chunk);
    }

    // Audio takes the video's stamps: chunks S, S+20, S+40; a following frame starts at the last
    // chunk's stamp; a new video frame resets the clock.
    void audioStamps()
    {
        ConvertBase c;
        camwise::RecordStreamInfo info{};
        info.byValid = 1;
        info.audioParam = pcmFormat(2, 48000, 16);
        c.setStreamInfo(info);
        Bytes v(100, 1), a1(10000, 2), a2(3840, 3);
        tagUSB_FRAME_INFO vf = frame(101, 1000, v);
        QVERIFY(c.prepareFrameInfo(&vf));
        // The audio's own stamp 5 is ignored. Its 10000 bytes become chunks of 3840, 3840 and 2320
        // stamped 1000, 1020 and 1040, and the clock ends at 1040.
        tagUSB_FRAME_INFO af = frame(1, 5, a1);
        QVERIFY(c.prepareFrameInfo(&af));
        c.PushAudioDataToBuffer();
        QCOMPARE(c.runningTimeStamp(), 1040);
        // 3840 bytes make one chunk, stamped 1040 where the previous frame's last chunk stood.
        af = frame(1, 6, a2);
        QVERIFY(c.prepareFrameInfo(&af));
        c.PushAudioDataToBuffer();
        QCOMPARE(c.runningTimeStamp(), 1040);
        // A new video frame at 2000 resets the clock, so the next chunk is stamped 2000.
        vf = frame(101, 2000, v);
        QVERIFY(c.prepareFrameInfo(&vf));
        af = frame(1, 7, a2);
        QVERIFY(c.prepareFrameInfo(&af));
        c.PushAudioDataToBuffer();
        const std::vector<std::pair<int, int>> expected{
            {3840, 1000}, {3840, 1020}, {2320, 1040}, {3840, 1040}, {3840, 2000}};
        QCOMPARE(chunks(c), expected);
    }

    // A microphone without a usable format: its audio is dropped with a log line, nothing divides by 0.
    void audioWithoutFormatIsDropped()
    {
        keelson::LogCapture capture;
        // setStreamInfo is never called, so there is no audio format to derive a chunk size from.
        ConvertBase c;
        Bytes v(100, 1), a(640, 2);
        tagUSB_FRAME_INFO vf = frame(101, 1000, v);
        QVERIFY(c.prepareFrameInfo(&vf));
        tagUSB_FRAME_INFO af = frame(1, 0, a);
        // The gate still accepts this audio; only the push drops it.
        QVERIFY(c.prepareFrameInfo(&af));
        c.PushAudioDataToBuffer();
        QCOMPARE(c.audioBuffer().getFrameCount(), 0);
        QVERIFY(capture.contains(keelson::LogLevel::Error, "gives no usable 20 ms chunk"));
    }

    // Audio larger than the 4 MiB buffer is dropped with a log line and leaves the buffer as it was.
    void audioLargerThanTheBuffer()
    {
        keelson::LogCapture capture;
        ConvertBase c;
        camwise::RecordStreamInfo info{};
        info.audioParam = pcmFormat(2, 48000, 16);
        c.setStreamInfo(info);
        // The audio is exactly as long as the whole buffer.
        Bytes v(100, 1), a(size_t(ConvertBase::kAudioBufferBytes), 2);
        tagUSB_FRAME_INFO vf = frame(101, 1000, v);
        QVERIFY(c.prepareFrameInfo(&vf));
        tagUSB_FRAME_INFO af = frame(1, 0, a);
        QVERIFY(c.prepareFrameInfo(&af));
        c.PushAudioDataToBuffer();
        // The write is refused whole: no chunk stays behind and the clock keeps the video's 1000.
        QCOMPARE(c.audioBuffer().getFrameCount(), 0);
        QCOMPARE(c.runningTimeStamp(), 1000);
        QVERIFY(capture.contains("does not fit the buffer"));
    }
};

VISTRO_TEST_APPLESS_MAIN(TestConvertBase)
#include "tst_convertbase.moc"
