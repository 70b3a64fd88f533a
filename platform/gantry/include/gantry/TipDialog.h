#pragma once
// Modal message boxes of the shared GUI. Both return 1 when the user confirms and 0 when the
// dialog is cancelled or closed.
#include "gantry/GantryExport.h"
#include "quillet/CFramelessTipDialog.h"

namespace gantry {

enum TipPicture
{
    TipPictureNone = 0,
    TipPictureSuccess = 1,
    TipPictureError = 2,
    TipPictureWarning = 3,
    TipPictureHint = 4,
};

class GANTRY_API TipDialog : public quillet::CFramelessTipDialog
{
    Q_OBJECT
public:
    explicit TipDialog(QWidget* parent = nullptr);
    ~TipDialog() override;

    void setPicture(int picture);
    void setTitle(const QString& title);
    void setText(const QString& text);
    void setButtons(const QString& okText, const QString& cancelText); // empty cancel: no Cancel button
    QString title() const;
    QString text() const;

    int exec() override;

    // One OK button (and the close button).
    static int showMessageInfo(int picture, const QString& title, const QString& text,
                               QWidget* parent = nullptr);
    // OK and Cancel with the given texts.
    static int showMessageInfoOkAndCancelBtn(int picture, const QString& title, const QString& text,
                                             const QString& okText, const QString& cancelText,
                                             QWidget* parent = nullptr);

private:
    int m_iPicture = TipPictureHint;
};

} // namespace gantry

using gantry::TipDialog;
