#pragma once
// Test seam of Gantry: while a TipScript lives, TipDialog::exec returns at once with the next
// scripted answer (0 when none is left) and journals what it would have shown.
#include "gantry/GantryExport.h"
#include <QList>
#include <QString>

#include "keelson/TestControl.h"

namespace gantry {

struct GANTRY_API ShownTip
{
    int picture = 0;
    QString title;
    QString text;
    QString okText;
    QString cancelText;
};

class GANTRY_API TipScript
{
public:
    TipScript();
    ~TipScript();
    TipScript(const TipScript&) = delete;
    TipScript& operator=(const TipScript&) = delete;

    void answer(int result);
    QList<ShownTip> shown() const;
};

} // namespace gantry
