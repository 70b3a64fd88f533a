/*
 * Routes desktop calls through one shared state so that tests can fail or script them.
 * OpenDesktopUrl checks the fault list before it calls QDesktopServices. ChooseExistingDirectory
 * reads the chooser script under the state's mutex before it would show a dialog. Both calls add a
 * record to the journal that DesktopTestControl reads.
 */
#include "DesktopServices.h"

#include <QDesktopServices>
#include <QListView>
#include <memory>

#include "DesktopServicesPrivate.h"
#include "keelson/Log.h"

namespace commontoolsfw {

namespace detail {
// A function-local static, built on first use; the services and the test controls reach the same
// instance through it.
DesktopState& desktopState()
{
    static DesktopState state;
    return state;
}
} // namespace detail

bool OpenDesktopUrl(const QUrl& url)
{
    detail::DesktopState& state = detail::desktopState();
    const int fault = state.faults.take("OpenDesktopUrl");
    // When a fault code came back, the && skips QDesktopServices entirely, so a scripted failure
    // never opens anything.
    const bool opened = fault == 0 && QDesktopServices::openUrl(url);
    KEELSON_JOURNAL({
        keelson::test::CallRecord record;
        record.function = "OpenDesktopUrl";
        record.detail = url.toString().toStdString();
        record.result = opened ? 1 : 0;
        record.error = fault;
        state.journal.add(record);
    });
    if (!opened) {
        KLOG_WARN("The desktop could not open %s", url.toString().toUtf8().constData());
    }
    return opened;
}

QFileDialog* MakeFolderChooser(QWidget* parent, const QString& caption, const QString& startFolder,
                               QFileDialog::Options options)
{
    // What QFileDialog::getExistingDirectory builds.
    auto* chooser = new QFileDialog(parent, caption, startFolder);
    chooser->setObjectName(QStringLiteral("folderChooser"));
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOptions(options);
    // The side bar opens as wide as its longest place name, in every language.
    if (auto* side = chooser->findChild<QListView*>(QStringLiteral("sidebar"))) {
        // The width is the longest place name, plus the frame on both sides, plus 16 spare pixels:
        // a 120-pixel name in a 1-pixel frame gives 138.
        side->setMinimumWidth(side->sizeHintForColumn(0) + 2 * side->frameWidth() + 16);
    }
    return chooser;
}

QString ChooseExistingDirectory(QWidget* parent, const QString& caption, const QString& startFolder,
                                QFileDialog::Options options)
{
    detail::DesktopState& state = detail::desktopState();
    QString answer;
    bool scripted = false;
    {
        // The lock covers only the script, and the dialog runs after it is released. A scripted
        // call with an empty queue leaves the answer empty, as a cancel would.
        QMutexLocker lock(&state.mutex);
        scripted = state.chooserScripted;
        if (scripted && !state.chooserAnswers.isEmpty()) {
            answer = state.chooserAnswers.takeFirst();
        }
    }
    if (!scripted) {
        // The chooser is owned here and deleted on return; a cancel, or no selected file, leaves
        // the answer empty.
        std::unique_ptr<QFileDialog> chooser(MakeFolderChooser(parent, caption, startFolder, options));
        if (chooser->exec() == QDialog::Accepted) {
            answer = chooser->selectedFiles().value(0);
        }
    }
    KEELSON_JOURNAL({
        keelson::test::CallRecord record;
        record.function = "ChooseExistingDirectory";
        record.detail = startFolder.toStdString();
        record.result = answer.isEmpty() ? 0 : 1;
        state.journal.add(record);
    });
    return answer;
}

} // namespace commontoolsfw
