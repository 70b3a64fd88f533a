#pragma once
// The desktop services the host's windows call: opening a file with the system's viewer and the
// folder chooser. One place, so that tests can script them (DesktopTestControl.h).
#include <QFileDialog>
#include <QString>
#include <QUrl>

class QWidget;

namespace commontoolsfw {

// QDesktopServices::openUrl; false when the desktop could not open it.
bool OpenDesktopUrl(const QUrl& url);
// The folder chooser as QFileDialog::getExistingDirectory builds it (the caller owns it), with a side
// bar wide enough for its place names.
QFileDialog* MakeFolderChooser(QWidget* parent, const QString& caption, const QString& startFolder,
                               QFileDialog::Options options);
// Runs the folder chooser; empty when cancelled.
QString ChooseExistingDirectory(QWidget* parent, const QString& caption, const QString& startFolder,
                                QFileDialog::Options options);

} // namespace commontoolsfw
