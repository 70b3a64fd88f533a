#pragma once
// What Morphex itself tells of the cut recordings of a folder (MX_RepairUnfinishedEx, called by the
// test), to hold what reaches the repairer's signals and the tips against it; and the cut recordings
// the repair tests put into folders.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>

#include "morphex/Morphex.h"

namespace repairtest {

struct Telling
{
    QString path;
    int event = -1;
    qint64 value = 0;
};

// Repairs the folder as the repairer does and returns what Morphex told, in its order; empty when the
// folder could not be repaired.
inline QList<Telling> toldByMorphex(const QString& folder)
{
    QList<Telling> told;
    const auto collect = [](const char* path, int event, int64_t value, void* user) {
        static_cast<QList<Telling>*>(user)->append({QFile::decodeName(path), event, value});
    };
    int repaired = 0;
    if (MX_RepairUnfinishedEx(QFile::encodeName(folder).constData(), nullptr, collect, &told, &repaired) !=
        MX_OK) {
        told.clear();
    }
    return told;
}

// The value of the first telling of `event`; -1 when there is none.
inline qint64 valueTold(const QList<Telling>& told, int event)
{
    for (const Telling& t : told) {
        if (t.event == event) {
            return t.value;
        }
    }
    return -1;
}

inline QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts a cut recording and its marker at `path`, as a kill leaves them.
inline bool putCut(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QFile marker(path + QStringLiteral(".unfinished"));
    return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
           marker.open(QIODevice::WriteOnly);
}

// Where the chunk halfway through the cut recording's frames starts; -1 when it has too few chunks to
// damage.
inline int middleChunk(const QByteArray& bytes)
{
    const int movi = bytes.indexOf("movi");
    if (movi < 0) {
        return -1;
    }
    QList<int> chunks;
    for (qint64 at = movi + 4; at + 8 <= bytes.size();) {
        chunks << int(at);
        const auto* size = reinterpret_cast<const uchar*>(bytes.constData() + at + 4);
        at += 8 + ((qint64(size[0] | size[1] << 8 | size[2] << 16 | quint32(size[3]) << 24) + 1) & ~1);
    }
    return chunks.size() < 10 ? -1 : chunks[chunks.size() / 2];
}

// The cut recording with a 4 KiB block of zeros (a lost block) from the header of the chunk halfway
// through its frames on: frames are lost. Empty when it has too few chunks to damage.
inline QByteArray withLostBlock(QByteArray bytes)
{
    const int at = middleChunk(bytes);
    if (at < 0) {
        return QByteArray();
    }
    bytes.replace(at, 4096, QByteArray(4096, '\0'));
    return bytes;
}

// The cut recording with one byte inserted before the chunk halfway through its frames: damage that
// costs no frame. Empty when it has too few chunks to damage.
inline QByteArray withByteInserted(QByteArray bytes)
{
    const int at = middleChunk(bytes);
    if (at < 0) {
        return QByteArray();
    }
    bytes.insert(at, '\xee');
    return bytes;
}

} // namespace repairtest
