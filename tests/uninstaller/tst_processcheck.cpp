// The running-client check: the file name of each process's real executable, exactly.
#include <QTest>

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "steps/ProcessCheck.h"

using appinstaller::IsProcessRunning;

// Each row of names() asks IsProcessRunning about one name and expects a match only when it equals
// the file name of an executable that initTestCase started.
class TestProcessCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void names_data();
    void names();

private:
    // A copy of sleep under the name, running until the test ends.
    void startAs(const QString& name);

    // Holds the copies of sleep that the test starts. QTemporaryDir removes it when the object is
    // destroyed, after cleanupTestCase has killed and reaped those processes.
    QTemporaryDir m_dir;
    // A unique_ptr keeps each QProcess at a fixed address while the vector grows, and the vector
    // owns every started process until the test object goes.
    std::vector<std::unique_ptr<QProcess>> m_running;
};

void TestProcessCheck::startAs(const QString& name)
{
    const QString path = m_dir.filePath(name);
    // A real copy, not a link, gives the process an executable whose own file name is the one
    // asked for. A link would resolve to sleep's file name.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path));
    auto process = std::make_unique<QProcess>();
    // The 600 second sleep outlasts every row, so both processes are still alive when names() asks
    // about them.
    process->start(path, {QStringLiteral("600")});
    QVERIFY2(process->waitForStarted(), qPrintable(process->errorString()));
    m_running.push_back(std::move(process));
}

void TestProcessCheck::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startAs(QStringLiteral("VistroClient"));
    // This name is longer than 15 characters, so the short name the kernel keeps for the process
    // is cut. The rows expect a match on the full file name only, never on the cut one.
    startAs(QStringLiteral("VistroClientWithALongName"));
}

void TestProcessCheck::cleanupTestCase()
{
    for (auto& process : m_running) {
        // Killing and then waiting reaps each child before the temporary folder and its copies are
        // removed.
        process->kill();
        process->waitForFinished();
    }
}

void TestProcessCheck::names_data()
{
    QTest::addColumn<QString>("programName");
    QTest::addColumn<bool>("running");
    QTest::newRow("exact name") << "VistroClient" << true;
    QTest::newRow("folder part dropped") << "bin/x64/VistroClient" << true;
    QTest::newRow("other letter case") << "vistroclient" << false;
    QTest::newRow("prefix of the name") << "VistroClien" << false;
    QTest::newRow("with an extension") << "VistroClient.exe" << false;
    QTest::newRow("name past the kernel's 15 characters") << "VistroClientWithALongName" << true;
    QTest::newRow("the kernel's cut name") << "VistroClientWit" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("ends in a slash") << "bin/" << false;
}

void TestProcessCheck::names()
{
    QFETCH(QString, programName);
    // QTEST compares the call's result with the row's running column.
    QTEST(IsProcessRunning(programName), "running");
}

// Own executable: never the client, yet another process of the same file name is.
class TestOwnProcess : public QObject
{
    Q_OBJECT
private slots:
    void ownProcessExcluded()
    {
        // Only the file name is kept, so the check below passes a folder unrelated to the test
        // binary. The file name alone decides, and the test's own process must still not count.
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(!IsProcessRunning(QStringLiteral("some/folder/") + self));
        QTemporaryDir dir;
        const QString copy = dir.filePath(self);
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), copy));
        QProcess other;
        other.start(copy, {QStringLiteral("600")});
        QVERIFY(other.waitForStarted());
        // The result is read before the kill, so the copy is stopped and reaped even when QVERIFY
        // then fails and returns from the slot.
        const bool seen = IsProcessRunning(self);
        other.kill();
        other.waitForFinished();
        QVERIFY(seen);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestProcessCheck names;
    TestOwnProcess own;
    // Both objects always run; the bitwise OR gives a nonzero exit code if either reported a
    // failure.
    return QTest::qExec(&names, argc, argv) | QTest::qExec(&own, argc, argv);
}

#include "tst_processcheck.moc"
