#pragma once
// A colour swatch: a press opens a colour dialog and the chosen colour becomes the background,
// framed in the inverse colour. The dialog is kept from its first use until the swatch goes.
#include <QColorDialog>
#include <QPointer>

#include "CLabel.h"

namespace camwise {

class CColorLabel : public CLabel
{
    Q_OBJECT
public:
    explicit CColorLabel(QWidget* parent = nullptr);
    ~CColorLabel() override;

    void SetColor(int r, int g, int b);
    void GetColor(int& r, int& g, int& b) const;

    // The dialog of the last press, null before the first one (for tests and owners that style it).
    QColorDialog* colorDialog() const { return m_pColorDialog; }

public slots:
    void OnLabelClicked();

private:
    void UpdateColorStyle();

    int m_iRed = 255;
    int m_iGreen = 255;
    int m_iBlue = 255;
    // the dialog is a child of the swatch's parent, which may delete it first
    QPointer<QColorDialog> m_pColorDialog;
    QWidget* m_pDialogParent = nullptr;
};

} // namespace camwise
