/*
 * Removes a desktop file from the Plasma task bar's pinned launchers by rewriting the applet
 * configuration in the user's configuration folder. The whole file is read, each "launchers=" line
 * keeps every comma-separated entry that does not name the desktop file, and the result is written
 * back only when some entry was dropped.
 */
#include "TaskbarPins.h"

#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace appinstaller {

namespace {
const char kLaunchersKey[] = "launchers=";
} // namespace

bool UnpinLauncher(const QString& desktopFile)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc");
    QFile in(path);
    if (desktopFile.isEmpty() || !in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray original = in.readAll();
    in.close();

    const QString url = QUrl::fromLocalFile(desktopFile).toString(QUrl::FullyEncoded);
    QList<QByteArray> lines = original.split('\n');
    bool changed = false;
    for (QByteArray& line : lines) {
        if (!line.startsWith(kLaunchersKey)) {
            continue;
        }
        // sizeof counts the terminating null, so subtracting one skips exactly the ten characters
        // of "launchers=".
        const QList<QByteArray> entries = line.mid(int(sizeof(kLaunchersKey)) - 1).split(',');
        QList<QByteArray> kept;
        for (const QByteArray& entry : entries) {
            const QString text = QString::fromUtf8(entry);
            if (text == url || text == desktopFile || text == QStringLiteral("file://") + desktopFile) {
                changed = true;
            } else {
                kept << entry;
            }
        }
        // Lines with nothing dropped come out unchanged; a line whose entries were all dropped
        // becomes a bare "launchers=".
        line = kLaunchersKey + kept.join(',');
    }
    // Nothing matched: the file is left untouched and false is returned.
    if (!changed) {
        return false;
    }
    // QSaveFile writes a temporary file and replaces the configuration only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    out.write(lines.join('\n'));
    return out.commit();
}

} // namespace appinstaller
