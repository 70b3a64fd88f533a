#pragma once
// Tree view with the suite's look: no frame, hover tracking, no focus rectangle.
#include <QTreeView>

namespace quillet {

class CTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CTreeView(QWidget* parent = nullptr);
    ~CTreeView() override;
};

} // namespace quillet

using quillet::CTreeView;
