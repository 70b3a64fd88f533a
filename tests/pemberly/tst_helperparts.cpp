// The dialog helper's parts that need no display: which Qt platforms get a dialog, and how what the
// helper prints reaches the caller's log (HelperLog.h).
#include "HelperLog.h"
#include "PersonSees.h"
#include "TestMain.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

QList<QByteArray> g_logged;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged << message.toUtf8();
}

// The caller's log lines for what the helper printed, fed to HelperLog in pieces of piece bytes.
QList<QByteArray> passedOn(const QByteArray& printed, int piece)
{
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        pemberly::HelperLog log;
        for (int at = 0; at < printed.size(); at += piece)
            log.take(printed.constData() + at, size_t(std::min(piece, printed.size() - at)));
        log.finish(); // as the call does, before the log's end finishes it again
    }
    qInstallMessageHandler(previous);
    return g_logged;
}

} // namespace

class tst_HelperParts : public QObject
{
    Q_OBJECT

private slots:
    void personSees_data();
    void personSees();
    void listensForViewers_data();
    void listensForViewers();
    void passedOn_data();
    void passedOn();
    void boundedPerCall();
};

void tst_HelperParts::personSees_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<bool>("sees");

    for (const char* seen : {"xcb", "XCB", "wayland", "wayland-egl", "eglfs", "linuxfb", "minimalegl"})
        QTest::newRow(seen) << QByteArray(seen) << true;
    // vnc serves any viewer on the network, without a password: not the person at the caller.
    for (const char* unseen : {"vnc", "VNC", "minimal", "", "nosuchplatform", "xcbx"})
        QTest::newRow(*unseen ? unseen : "(none)") << QByteArray(unseen) << false;
}

void tst_HelperParts::personSees()
{
    QFETCH(QByteArray, platform);
    QFETCH(bool, sees);
    QCOMPARE(pemberly::PersonSees(platform), sees);
}

void tst_HelperParts::listensForViewers_data()
{
    QTest::addColumn<QByteArray>("platforms"); // QT_QPA_PLATFORM
    QTest::addColumn<bool>("listens");

    QTest::newRow("vnc") << QByteArray("vnc") << true;
    QTest::newRow("in capitals") << QByteArray("VNC") << true;
    QTest::newRow("with options") << QByteArray("vnc:size=800x600") << true;
    QTest::newRow("after another") << QByteArray("xcb;vnc") << true;
    QTest::newRow("before another, blank around") << QByteArray(" vnc ;xcb") << true;
    QTest::newRow("xcb") << QByteArray("xcb") << false;
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("a name that starts alike") << QByteArray("vncx") << false;
    QTest::newRow("as another's option") << QByteArray("xcb:vnc") << false;
}

void tst_HelperParts::listensForViewers()
{
    QFETCH(QByteArray, platforms);
    QFETCH(bool, listens);
    QCOMPARE(pemberly::ListensForViewers(platforms), listens);
}

void tst_HelperParts::passedOn_data()
{
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<QList<QByteArray>>("logged");

    using L = QList<QByteArray>;
    QTest::newRow("a line") << QByteArray("could not connect\n") << L{"Pemberly: helper: could not connect"};
    QTest::newRow("the helper's own, said once")
        << QByteArray("Pemberly: no device dialog\n") << L{"Pemberly: helper: no device dialog"};
    QTest::newRow("lines, the last unterminated, blank ones left out")
        << QByteArray("one\n\ntwo") << L{"Pemberly: helper: one", "Pemberly: helper: two"};
    QTest::newRow("control bytes, a backslash, bytes past ASCII")
        << QByteArray("\x1b[2J\x07\t\r\\\x7f\xff\0end\n", 15)
        << L{"Pemberly: helper: \\x1b[2J\\x07\\x09\\x0d\\\\\\x7f\\xff\\x00end"};
}

void tst_HelperParts::passedOn()
{
    QFETCH(QByteArray, printed);
    QFETCH(QList<QByteArray>, logged);
    // However the pipe hands the bytes over.
    for (const int piece : {1, 3, 4096})
        QCOMPARE(::passedOn(printed, piece), logged);
}

// A server's reason of any length, in one line or many, gives the caller a few KiB.
void tst_HelperParts::boundedPerCall()
{
    QRandomGenerator noise(7);
    for (const QByteArray& printed : {QByteArray(256 * 1024, 'x'), QByteArray(256 * 1024, '\x01'),
                                      QByteArray("line\n").repeated(50000)}) {
        QByteArray random(64 * 1024, 0);
        for (char& byte : random)
            byte = char(noise.bounded(256));
        for (const QByteArray& bytes : {printed, random}) {
            const QList<QByteArray> logged = ::passedOn(bytes, 4096);
            int total = 0;
            for (const QByteArray& line : logged)
                total += line.size();
            QVERIFY2(total <= int(pemberly::kHelperLogBytes) + 40 * logged.size(),
                     qPrintable(QStringLiteral("%1 bytes logged").arg(total)));
            QVERIFY(!logged.isEmpty());
        }
    }
    const QList<QByteArray> lines = ::passedOn(QByteArray("line\n").repeated(50000), 4096);
    QVERIFY2(lines.last().endsWith("more lines of its output not shown"), lines.last().constData());
    const QList<QByteArray> cut = ::passedOn(QByteArray(10000, 'x'), 4096);
    QVERIFY2(cut.first().endsWith("x [cut]"), "a line over the bound is not marked cut");
}

VISTRO_TEST_APPLESS_MAIN(tst_HelperParts)
#include "tst_helperparts.moc"
