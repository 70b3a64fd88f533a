#pragma once
// Tree view with the suite's look: no frame, hover tracking, no focus rectangle.
#include "quillet/QuilletExport.h"
#include <QTreeView>

namespace quillet {

class QUILLET_API CTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CTreeView(QWidget* parent = nullptr);
    ~CTreeView() override;
};

} // namespace quillet

using quillet::CTreeView;
