#pragma once
// Line edit with the suite's look; the dynamic property "paramvalid" = "false" draws it in the
// error colour (re-polish after changing it).
#include "quillet/QuilletExport.h"
#include <QLineEdit>

namespace quillet {

class QUILLET_API CLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CLineEdit(QWidget* parent = nullptr);
    explicit CLineEdit(const QString& text, QWidget* parent = nullptr);
    ~CLineEdit() override;

    // Sets "paramvalid" and re-polishes the edit.
    void setParamValid(bool valid);
};

} // namespace quillet

using quillet::CLineEdit;
