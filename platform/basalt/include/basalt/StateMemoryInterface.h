#pragma once
// Remembers a window's state between runs. A class derives from it with the list of keys it keeps;
// getAllDatas gives what the previous run stored, addData stores a value for the next run.
#include "basalt/BasaltExport.h"
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace basalt {

class BASALT_API StateMemoryInterface
{
public:
    // name selects the record; when empty, the record is named after the derived class.
    explicit StateMemoryInterface(const QList<int>& keys, const QString& name = QString());
    virtual ~StateMemoryInterface();

    // Stores a value under one of the keys given at construction (other keys are refused). The first
    // store of a run replaces the previous run's record.
    [[nodiscard]] bool addData(int key, const QVariant& value);
    // The values the previous run stored, by key; empty when nothing was stored.
    QMap<int, QVariant> getAllDatas();

    QList<int> keys() const { return m_keys; }

private:
    QString recordName();
    void loadPrevious();

    QList<int> m_keys;
    QString m_name;
    bool m_loaded = false;
    bool m_storedThisRun = false;
    QMap<int, QVariant> m_previous;
};

} // namespace basalt
