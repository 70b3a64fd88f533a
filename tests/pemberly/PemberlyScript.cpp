// Answers Pemberly's dialog for the C test program. Loaded into the process before the library, it
// hooks every QApplication as it is created (Pemberly creates its own for a caller without one): a
// dialog that shows gets the scripted entries, the scripted one selected, and the scripted button.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace {

QStringList g_entries;
QString g_choose;
bool g_ok = true;
int g_shown = 0;

class Driver : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == "DlgDevList") {
            auto* dialog = static_cast<QWidget*>(watched);
            ++g_shown;
            QTimer::singleShot(0, dialog, [dialog] {
                auto* combo = dialog->findChild<QComboBox*>("comboDevices");
                combo->addItems(g_entries);
                combo->setCurrentIndex(g_choose.isEmpty() ? -1 : combo->findText(g_choose));
                dialog->findChild<QPushButton*>(g_ok ? "buttonOk" : "buttonCancel")->click();
            });
        }
        return false;
    }
};

void hook()
{
    qApp->installEventFilter(new Driver(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(hook)

extern "C" __attribute__((visibility("default"))) void pemberly_script(const char* entries,
                                                                       const char* choose, int ok)
{
    g_entries = QString::fromUtf8(entries).split(';', Qt::SkipEmptyParts);
    g_choose = QString::fromUtf8(choose ? choose : "");
    g_ok = ok != 0;
}

extern "C" __attribute__((visibility("default"))) int pemberly_script_shown(void)
{
    return g_shown;
}

extern "C" __attribute__((visibility("default"))) int pemberly_script_app_alive(void)
{
    return QCoreApplication::instance() != nullptr;
}
