#pragma once
// What the beauty pages' tests share: a page's rows of a slider and its number field, and values as
// the fields show them.
#include <QLineEdit>
#include <QList>
#include <QSlider>
#include <QStringList>

namespace beautytest {

struct Row
{
    QSlider* slider;
    QLineEdit* field;
};

inline QStringList texts(const QList<int>& values)
{
    QStringList out;
    for (int v : values) {
        out << QString::number(v);
    }
    return out;
}

} // namespace beautytest
