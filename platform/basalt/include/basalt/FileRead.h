#pragma once
// The lasting key-value store shared by the main program and the plug-in (section, key -> value),
// kept in the user configuration folder. Each set is written to disk before it returns.
#include "basalt/BasaltExport.h"
#include <QMutex>
#include <QString>
#include <QVariant>

#include "keelson/Singleton.h"

namespace basalt {

class BASALT_API FileRead : public keelson::CSingleton<FileRead>
{
public:
    FileRead() = default;

    // The stored value, or an invalid QVariant (an empty string once converted) when not set.
    QVariant get(const QString& section, const QString& key) const;
    // Stores the value; false when the section or key is empty or the store cannot be written.
    [[nodiscard]] bool set(const QString& section, const QString& key, const QVariant& value);

    // The file behind the store.
    static QString storeFile();

private:
    mutable QMutex m_mutex;
};

} // namespace basalt
