#pragma once
// Buttons with the suite's look. A CPushButton with the property "primary" set to true is drawn
// in the accent colour. CIconPushButton is a flat button that shows only its icon.
#include "quillet/QuilletExport.h"
#include <QPushButton>

namespace quillet {

class QUILLET_API CPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CPushButton(QWidget* parent = nullptr);
    explicit CPushButton(const QString& text, QWidget* parent = nullptr);
    ~CPushButton() override;

    void setPrimary(bool primary);
};

class QUILLET_API CIconPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CIconPushButton(QWidget* parent = nullptr);
    explicit CIconPushButton(const QIcon& icon, QWidget* parent = nullptr);
    ~CIconPushButton() override;
};

} // namespace quillet

using quillet::CIconPushButton;
using quillet::CPushButton;
