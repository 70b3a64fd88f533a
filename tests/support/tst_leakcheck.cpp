// The leak check at a program's exit survives a plug-in's thread-local block at a page's 16th byte,
// where this toolchain's checker once misread it and its tracer crashed (a child program; see it).
#include <QProcess>
#include <QTest>

#include "TestMain.h"

class TestLeakCheck : public QObject
{
    Q_OBJECT

private slots:
    void survivesAPluginsThreadLocalBlock()
    {
        QProcess child;
        child.start(QStringLiteral(VISTRO_LEAKCHECK_CHILD), {QStringLiteral(VISTRO_LEAKCHECK_MODULE)});
        QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, errors.constData());
        // Else the fixture no longer shows the fault: the allocator placed the block elsewhere.
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("16"));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestLeakCheck)
#include "tst_leakcheck.moc"
