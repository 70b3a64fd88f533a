// Every message of the uninstaller's pages, in English and Chinese, on the window as the program
// shows it (its style sheets, both editions): the label wraps, and its whole text fits inside it and
// inside every widget around it.
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>

#include <memory>

#include "Catalogue.h"
#include "InstallFixture.h"
#include "TestMain.h"
#include "quillet/QuilletUtil.h"
#include "ui/InstallingPage.h"
#include "ui/MainWindow.h"
#include "ui/UnInstallCompletedPage.h"

using namespace appinstaller;

namespace {

// Why the label's text is not shown whole, empty when it is.
QString cut(const QLabel* label)
{
    const QRect inside = label->contentsRect();
    const QRect needed = label->fontMetrics().boundingRect(
        QRect(0, 0, inside.width(), 100000),
        int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text());
    if (needed.width() > inside.width() || needed.height() > inside.height())
        return QStringLiteral("needs %1x%2, has %3x%4")
            .arg(needed.width())
            .arg(needed.height())
            .arg(inside.width())
            .arg(inside.height());
    // Each widget around it shows only the part of it inside its own rectangle.
    for (const QWidget* parent = label->parentWidget(); parent; parent = parent->parentWidget()) {
        const QRect there(label->mapTo(parent, QPoint()), label->size());
        if (!parent->rect().contains(there))
            return QStringLiteral("clipped by %1: at %2,%3 %4x%5 in %6x%7")
                .arg(parent->objectName())
                .arg(there.x())
                .arg(there.y())
                .arg(there.width())
                .arg(there.height())
                .arg(parent->width())
                .arg(parent->height());
        if (parent->isWindow())
            break;
    }
    // A text that fits on one line today may not in tomorrow's translation.
    if (!label->wordWrap())
        return QStringLiteral("no word wrap");
    // A short message is not broken in two while its row has room for the whole line.
    const QRect oneLine = label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000),
                                                            int(label->alignment()), label->text());
    if (oneLine.width() <= label->window()->width() / 2 && needed.height() > oneLine.height())
        return QStringLiteral("broken over %1 px though one line takes %2 px")
            .arg(needed.height())
            .arg(oneLine.width());
    return QString();
}

} // namespace

class TestPageTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void messagesFit_data();
    void messagesFit();

private:
    QString m_sheet;
};

void TestPageTexts::initTestCase()
{
    // The rules the program adds to the skin, as it loads them.
    QVERIFY(InitResource(qEnvironmentVariable("VISTRO_BIN_DIR") + QStringLiteral("/rcc/guiresource.rcc"),
                         m_sheet, false));
    QVERIFY(!m_sheet.isEmpty());
}

void TestPageTexts::messagesFit_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("key"); // a text of the steps' context; empty: the page's own text
    for (const char* language : {"en", "zh"}) {
        const auto row = [language](const char* what) -> QTestData& {
            return QTest::addRow("%s: %s", language, what) << QString::fromLatin1(language);
        };
        row("progress") << "progress"
                        << "";
        row("uninstalled") << "completed"
                           << "";
        for (const char* key : {"UninstallLocationNotThisCopyNothingRemoved",
                                "UninstallRefusedNothingRemoved", "UninstallIncompleteRunAgain"})
            row(key) << "completed" << key;
    }
}

void TestPageTexts::messagesFit()
{
    QFETCH(QString, language);
    QFETCH(QString, page);
    QFETCH(QString, key);
    QTranslator translator;
    QVERIFY(vistro::test::LoadCatalogue(translator, "uninstaller", language));
    QCoreApplication::installTranslator(&translator);
    qApp->setStyleSheet(m_sheet);

    for (int versionType : {0, 1}) {
        InstallFixture world;
        Edition edition;
        edition.versionType = versionType;
        world.install(edition);
        MainWindow window;
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("m_pInstallStackedWidget"));
        QLabel* label = nullptr;
        if (page == QLatin1String("progress")) {
            auto* installing = window.findChild<InstallingPage*>();
            installing->onProcessInfo(60, QString(), true);
            stack->setCurrentWidget(installing);
            label = installing->findChild<QLabel*>(QStringLiteral("m_pInstallProgressLabel"));
        } else {
            auto* completed = window.findChild<UnInstallCompletedPage*>();
            if (!key.isEmpty())
                completed->showFailure(QObject::tr(key.toLatin1().constData()));
            stack->setCurrentWidget(completed);
            label = completed->findChild<QLabel*>(QStringLiteral("m_pUnInstallLabel"));
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!label->text().isEmpty());
        QVERIFY(label->text() != key);
        QVERIFY2(
            cut(label).isEmpty(),
            qPrintable(
                QStringLiteral("edition %1, \"%2\": %3").arg(versionType).arg(label->text(), cut(label))));
    }
    qApp->setStyleSheet(QString());
    QCoreApplication::removeTranslator(&translator);
}

VISTRO_TEST_MAIN(TestPageTexts)
#include "tst_pagetexts.moc"
