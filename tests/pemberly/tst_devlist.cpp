// The device dialog behind the exports, on scripted device lists: the sorted list with its first
// entry selected, what OK, Cancel and an empty list hand back, the copy into the caller's buffer, and
// an exception inside an export, which comes back as the export's failure value.
#include "CaptureDevices.h"
#include "PemberlyTestControl.h"
#include "TestMain.h"
#include "pemberly.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <new>

using namespace pemberly;

namespace {

const QVector<CaptureDevice> kCameras = {{"/dev/video2", "USB Camera B"}, {"/dev/video0", "USB Camera A"}};
const QVector<CaptureDevice> kMicrophones = {{"hw:CARD=Mic,DEV=0", "USB Mic"}};

struct Seen
{
    QStringList entries;
    int selected = -2;
    QString title;
};

// Answers the next modal dialog: picks `choose` (empty: leaves the selection) and presses the
// button; records what the dialog showed.
void answer(Seen& seen, const QString& choose, const QString& button)
{
    QTimer::singleShot(0, [&seen, choose, button] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        auto* combo = dialog->findChild<QComboBox*>("comboDevices");
        QVERIFY(combo);
        seen.title = dialog->windowTitle();
        seen.selected = combo->currentIndex();
        for (int i = 0; i < combo->count(); ++i)
            seen.entries << combo->itemText(i);
        if (!choose.isEmpty())
            combo->setCurrentIndex(combo->findText(choose));
        dialog->findChild<QPushButton*>(button)->click();
    });
}

QString text(const char16_t* buffer)
{
    return QString::fromUtf16(buffer);
}

} // namespace

class tst_DevList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dialog_data();
    void dialog();
    void testDialog();
    void dialogKeepsItsSize();
    void copyChoice_data();
    void copyChoice();
    void nullBufferShowsNothing();
    void exceptionIsTheFailureValue_data();
    void exceptionIsTheFailureValue();
};

void tst_DevList::init()
{
    test::InstallDeviceSource([](int kind) { return kind == AudioInput ? kMicrophones : kCameras; });
}

void tst_DevList::cleanup()
{
    test::InstallDeviceSource({});
}

void tst_DevList::dialog_data()
{
    QTest::addColumn<bool>("audio");
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("result");
    QTest::newRow("OK on the first entry") << false << false << ""
                                           << "buttonOk"
                                           << "/dev/video0";
    QTest::newRow("OK on the second entry") << false << false << "/dev/video2"
                                            << "buttonOk"
                                            << "/dev/video2";
    QTest::newRow("Cancel after choosing") << false << false << "/dev/video2"
                                           << "buttonCancel"
                                           << "";
    QTest::newRow("audio input") << true << false << ""
                                 << "buttonOk"
                                 << "hw:CARD=Mic,DEV=0";
    QTest::newRow("OK on an empty list") << true << true << ""
                                         << "buttonOk"
                                         << "";
}

void tst_DevList::dialog()
{
    QFETCH(bool, audio);
    QFETCH(bool, emptyList);
    QFETCH(QString, choose);
    QFETCH(QString, button);
    QFETCH(QString, result);
    if (emptyList)
        test::InstallDeviceSource([](int) { return QVector<CaptureDevice>(); });
    char16_t buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    Seen seen;
    answer(seen, choose, button);
    const int n = audio ? ShowAudioDevDlg(buffer, 64) : ShowVideoDevDlg(buffer, 64);
    QCOMPARE(n, result.size());
    QCOMPARE(text(buffer), result);
    QCOMPARE(seen.title, QString("Please select a device "));
    if (emptyList) {
        QVERIFY(seen.entries.isEmpty());
        QCOMPARE(seen.selected, -1);
    } else if (!audio) {
        // Sorted, the first selected.
        QCOMPARE(seen.entries, (QStringList{"/dev/video0", "/dev/video2"}));
        QCOMPARE(seen.selected, 0);
    }
}

// The test dialog lists the video devices and hands nothing back, whatever the user does.
void tst_DevList::testDialog()
{
    Seen seen;
    answer(seen, "/dev/video2", "buttonOk");
    QCOMPARE(ShowTestDlg(), 0);
    QCOMPARE(seen.entries, (QStringList{"/dev/video0", "/dev/video2"}));
}

// The controls stand where the form puts them: neither the user nor a window manager's maximise
// makes the dialog larger, so they never end up in a corner of a bigger window.
void tst_DevList::dialogKeepsItsSize()
{
    QSize shown;
    QSize afterResize;
    QSize managerMaximum;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        shown = dialog->size();
        dialog->resize(1280, 800);
        afterResize = dialog->size();
        managerMaximum = dialog->windowHandle()->maximumSize();
        dialog->findChild<QPushButton*>("buttonCancel")->click();
    });
    QCOMPARE(ShowTestDlg(), 0);
    QCOMPARE(shown, QSize(794, 74));
    QCOMPARE(afterResize, shown);
    QCOMPARE(managerMaximum, shown);
}

void tst_DevList::copyChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("copied");
    QTest::newRow("fits with its terminator") << "/dev/video0" << 12 << 11 << "/dev/video0";
    QTest::newRow("one character short") << "/dev/video0" << 11 << 0 << "";
    QTest::newRow("capacity 1") << "/dev/video0" << 1 << 0 << "";
    QTest::newRow("nothing chosen") << "" << 12 << 0 << "";
    QTest::newRow("capacity 0: untouched") << "/dev/video0" << 0 << 0 << "#";
    QTest::newRow("negative capacity: untouched") << "/dev/video0" << -5 << 0 << "#";
}

void tst_DevList::copyChoice()
{
    QFETCH(QString, name);
    QFETCH(int, capacity);
    QFETCH(int, result);
    QFETCH(QString, copied);
    char16_t buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    QCOMPARE(pemberly::copyChoice(name, buffer, capacity), result);
    if (copied == "#")
        QCOMPARE(buffer[0], u'#');
    else
        QCOMPARE(text(buffer), copied);
    // Nothing past the capacity is written.
    for (int i = std::max(capacity, 0); i < 32; ++i)
        QCOMPARE(buffer[i], u'#');
    QCOMPARE(pemberly::copyChoice(name, nullptr, 12), 0);
}

void tst_DevList::nullBufferShowsNothing()
{
    QCOMPARE(ShowVideoDevDlg(nullptr, 64), 0);
    QCOMPARE(ShowAudioDevDlg(nullptr, 64), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_DevList::exceptionIsTheFailureValue_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("standard"); // a std::exception, else something else thrown
    for (const char* function : {"ShowVideoDevDlg", "ShowAudioDevDlg", "ShowTestDlg"}) {
        QTest::addRow("%s, allocation fails", function) << function << true;
        QTest::addRow("%s, unknown exception", function) << function << false;
    }
}

// A listing that throws while the dialog is built: the caller gets 0 and an empty buffer, a log line
// says why, and no dialog stays behind.
void tst_DevList::exceptionIsTheFailureValue()
{
    QFETCH(QString, function);
    QFETCH(bool, standard);
    test::InstallDeviceSource([standard](int) -> QVector<CaptureDevice> {
        if (standard)
            throw std::bad_alloc();
        throw 7;
    });
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^Pemberly: %1 failed: .*; nothing chosen$").arg(function)));
    char16_t buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    int result = -1;
    if (function == "ShowVideoDevDlg")
        result = ShowVideoDevDlg(buffer, 64);
    else if (function == "ShowAudioDevDlg")
        result = ShowAudioDevDlg(buffer, 64);
    else
        result = ShowTestDlg();
    QCOMPARE(result, 0);
    if (function != "ShowTestDlg")
        QCOMPARE(buffer[0], u'\0');
    QVERIFY(!QApplication::activeModalWidget());
}

VISTRO_TEST_MAIN(tst_DevList)
#include "tst_devlist.moc"
