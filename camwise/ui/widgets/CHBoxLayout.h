#pragma once
// A left-to-right box layout with insertion relative to a widget already in it. The title row of
// CTitleWidget is one.
#include <QBoxLayout>

#include "CLayoutFunction.h"

namespace camwise {

class CHBoxLayout : public QBoxLayout, public CLayoutFunction
{
    Q_OBJECT
public:
    explicit CHBoxLayout(QWidget* parent = nullptr);
    ~CHBoxLayout() override;

    void AddWidget(QWidget* widget);
    // Null widgets and null references are ignored; a reference not in the layout appends.
    void InsertWidget(int index, QWidget* widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    void InsertWidget(QWidget* before, QWidget* widget, int stretch = 0,
                      Qt::Alignment alignment = Qt::Alignment());
    void AddItem(QLayoutItem* item, int stretch);
    void InsertItem(QWidget* before, QLayoutItem* item, int stretch);
    void InsertSpacerItem(QWidget* before, QSpacerItem* spacer);
    void AddLayout(QLayout* layout);
    void SetContentsMargins(int left, int top, int right, int bottom);
    void SetSpacing(int spacing);
    void InsertItem(int index, QLayoutItem* item);
};

} // namespace camwise
