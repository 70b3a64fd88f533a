// The audio page's test recording: a simulated microphone's stream into a WAV file.
#include <QFileInfo>
#include <QTest>
#include <QtEndian>

#include "RecordingWorld.h"
#include "StreamCallBack.h"
#include "TestMain.h"
#include "devices/AudioDev.h"

using namespace recordtest;

// Each test calls setUp itself, because the formats the microphone lists are part of what the test
// checks.
class TestTestRecording : public QObject
{
    Q_OBJECT

    RecordingWorld m_world;

private slots:
    // Tears the world down after every test, so the next setUp starts from no devices.
    void cleanup() { m_world.tearDown(); }

    void recordsTheMicrophoneInTheChosenFormat()
    {
        // The microphone lists a stereo format first: the mono 16 kHz one is chosen and set.
        QVERIFY(m_world.setUp({{2, 48000, 16}, {1, 16000, 16}}));
        camwise::AudioDev* mic = m_world.microphone;
        camwise::CStreamCallBack callBack;
        QVERIFY(callBack.setAudioParam(mic));
        // The stereo entry comes first in the list, so a 16 kHz mono result shows the stereo one
        // was passed over.
        QCOMPARE(callBack.chosenAudioParam().nSamplesPerSec, 16000u);
        QCOMPARE(callBack.chosenAudioParam().nChannels, uint16_t(1));

        const QString path = m_world.folderDir->filePath("test.wav");
        callBack.setFilePath(path.toStdString());
        callBack.startAudioStreamCallBack(mic, 0);
        QVERIFY(mic->streamHandle() >= 0);
        // One second: fifty 20 ms pieces of 640 bytes.
        for (int i = 0; i < 50; ++i) {
            trellis::test::PumpChannel(mic->streamHandle(), 1);
        }
        // The file is written asynchronously, so the test waits for it to grow before stopping the
        // stream.
        QVERIFY(waitFor([&] { return QFileInfo(path).size() >= 44 + 32000; }));
        callBack.stopAudioStreamCallBack(mic);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray wav = f.readAll();
        // Stopping adds no extra bytes: the file holds just the header and the 32000 pumped bytes.
        QCOMPARE(wav.size(), 44 + 32000);
        const auto* b = reinterpret_cast<const uchar*>(wav.constData());
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        // The RIFF size is 36 header bytes plus the data: 36 + 32000 = 32036.
        QCOMPARE(qFromLittleEndian<quint32>(b + 4), 36u + 32000u);
        QCOMPARE(qFromLittleEndian<quint16>(b + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(b + 24), 16000u);
        // The byte rate is 16000 samples x 1 channel x 2 bytes = 32000 per second.
        QCOMPARE(qFromLittleEndian<quint32>(b + 28), 32000u);
        QCOMPARE(qFromLittleEndian<quint16>(b + 34), quint16(16));
        // The data size equals the pumped samples, so the header was filled in with the final
        // length when the stream stopped.
        QCOMPARE(qFromLittleEndian<quint32>(b + 40), 32000u);
    }
};

VISTRO_TEST_MAIN(TestTestRecording)
#include "tst_testrecording.moc"
