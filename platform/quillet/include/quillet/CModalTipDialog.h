#pragma once
// Modal tip: a success, error, warning or information message with one Confirm button, or a
// question with Confirm and Cancel. exec returns 1 for Confirm and 0 for Cancel, close or Escape.
#include "quillet/QuilletExport.h"
#include <QStringList>

#include "quillet/CFramelessTipDialog.h"

namespace quillet {

enum ModalTipDialogModel
{
    ModalTipSuccess = 0,
    ModalTipError = 1,
    ModalTipWarning = 2,
    ModalTipQuestion = 3,
    ModalTipInformation = 4,
};

enum ModalTipDialogSize
{
    ModalTipSizeSmall = 0,  // 360 x 180
    ModalTipSizeNormal = 1, // 420 x 220
    ModalTipSizeLarge = 2,  // 520 x 280
};

class QUILLET_API CModalTipDialog : public CFramelessTipDialog
{
    Q_OBJECT
public:
    explicit CModalTipDialog(QWidget* parent = nullptr);
    ~CModalTipDialog() override;

    void setDialogModel(int model);
    int dialogModel() const { return m_iModel; }
    void setDialogSize(int size);
    int dialogSize() const { return m_iSize; }
    void setContentTitle(const QString& title);
    void setContentText(const QString& text);
    QString contentTitle() const;
    QString contentText() const;

    int exec() override;

    // The fixed texts in the user's language, in this order: Confirm, Cancel, Close, Successful,
    // Error, Warning, Information. A shorter list replaces only the texts it holds.
    static void setConstStrings(const QStringList& strings);
    static QStringList constStrings();

    // A new dialog of the model and size with the text; the answer of exec.
    static int ShowModalTipDialog(const QString& text, int model, int size, QWidget* parent = nullptr);
    static int ShowMessageWarn(const QString& text, int size, QWidget* parent = nullptr);

private:
    void applyModel();
    // The size's width, and its height or more: as much as the texts need.
    void fitTexts();

    int m_iModel = ModalTipInformation;
    int m_iSize = ModalTipSizeNormal;
    QLabel* m_pContentTitle = nullptr;
};

} // namespace quillet

using quillet::CModalTipDialog;
using quillet::ModalTipDialogModel;
using quillet::ModalTipDialogSize;
