/*
 * Implements the tip dialog on top of a base frameless dialog's labels and buttons and, when built
 * with VISTRO_TEST_CONTROL, the TipScript seam. The setters write straight into the base's widgets
 * and the getters read them back, so exec can record exactly what would be shown. All TipScript
 * objects share one static state that counts live owners; while any owner lives, exec records a
 * ShownTip and returns the next queued answer instead of opening the dialog. The static helpers
 * build a dialog, fill it, run exec and return its result.
 */
#include "gantry/TipDialog.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#ifdef VISTRO_TEST_CONTROL
#include "gantry/GantryTestControl.h"
#endif

namespace gantry {

namespace {
#ifdef VISTRO_TEST_CONTROL
struct ScriptState
{
    // The number of live TipScript objects; scripts may nest.
    int owners = 0;
    QList<int> answers;
    QList<ShownTip> shown;
};
ScriptState& script()
{
    static ScriptState s;
    return s;
}
#endif

// Any other number, TipPictureNone included, gives an empty path, which hides the icon.
QString pictureOf(int picture)
{
    switch (picture) {
    case TipPictureSuccess:
        return QStringLiteral(":/Gantry/tip_success.svg");
    case TipPictureError:
        return QStringLiteral(":/Gantry/tip_error.svg");
    case TipPictureWarning:
        return QStringLiteral(":/Gantry/tip_warning.svg");
    case TipPictureHint:
        return QStringLiteral(":/Gantry/tip_hint.svg");
    default:
        return QString();
    }
}
} // namespace

#ifdef VISTRO_TEST_CONTROL
TipScript::TipScript()
{
    // Only the first owner clears the queue and the record, so nested scripts share both.
    if (script().owners++ == 0) {
        script().answers.clear();
        script().shown.clear();
    }
}

TipScript::~TipScript()
{
    // The last owner drops any unused answers; shown stays until the next first owner clears it.
    if (--script().owners == 0) {
        script().answers.clear();
    }
}

void TipScript::answer(int result)
{
    script().answers.append(result);
}

QList<ShownTip> TipScript::shown() const
{
    return script().shown;
}
#endif

TipDialog::TipDialog(QWidget* parent) : quillet::CFramelessTipDialog(parent)
{
    textLabel()->setMinimumWidth(280);
    setPicture(TipPictureHint);
    setButtons(tr("OK"), QString());
    // The minimum size adds kShadowWidth on each side around a 400 by 180 panel.
    setMinimumSize(400 + 2 * kShadowWidth, 180 + 2 * kShadowWidth);
}

TipDialog::~TipDialog() = default;

void TipDialog::setPicture(int picture)
{
    m_iPicture = picture;
    const QString path = pictureOf(picture);
    iconLabel()->setVisible(!path.isEmpty());
    if (!path.isEmpty()) {
        iconLabel()->setPixmap(QIcon(path).pixmap(24, 24));
    }
}

void TipDialog::setTitle(const QString& title)
{
    titleLabel()->setText(title);
}

void TipDialog::setText(const QString& text)
{
    textLabel()->setText(text);
}

void TipDialog::setButtons(const QString& okText, const QString& cancelText)
{
    // An empty OK text falls back to the translated "OK".
    confirmButton()->setText(okText.isEmpty() ? tr("OK") : okText);
    cancelButton()->setText(cancelText);
    // An empty cancel text hides the Cancel button.
    cancelButton()->setVisible(!cancelText.isEmpty());
}

QString TipDialog::title() const
{
    return titleLabel()->text();
}

QString TipDialog::text() const
{
    return textLabel()->text();
}

int TipDialog::exec()
{
#ifdef VISTRO_TEST_CONTROL
    ScriptState& s = script();
    if (s.owners > 0) {
        ShownTip shown;
        shown.picture = m_iPicture;
        shown.title = title();
        shown.text = text();
        shown.okText = confirmButton()->text();
        // isVisibleTo reads the button's own visibility relative to the dialog, which works even
        // though a scripted dialog is never shown; a hidden Cancel is recorded as empty text.
        shown.cancelText = cancelButton()->isVisibleTo(this) ? cancelButton()->text() : QString();
        s.shown.append(shown);
        // An empty queue answers 0, the same result as a cancel.
        const int answer = s.answers.isEmpty() ? 0 : s.answers.takeFirst();
        // setResult makes result() agree with the scripted answer, as if the user had chosen it.
        setResult(answer);
        return answer;
    }
#endif
    adjustSize();
    return execCentred();
}

int TipDialog::showMessageInfo(int picture, const QString& title, const QString& text, QWidget* parent)
{
    TipDialog dialog(parent);
    dialog.setPicture(picture);
    dialog.setTitle(title);
    dialog.setText(text);
    return dialog.exec();
}

int TipDialog::showMessageInfoOkAndCancelBtn(int picture, const QString& title, const QString& text,
                                             const QString& okText, const QString& cancelText,
                                             QWidget* parent)
{
    TipDialog dialog(parent);
    dialog.setPicture(picture);
    dialog.setTitle(title);
    dialog.setText(text);
    // An empty cancel text becomes "Cancel" here, so this helper always shows both buttons.
    dialog.setButtons(okText, cancelText.isEmpty() ? tr("Cancel") : cancelText);
    return dialog.exec();
}

} // namespace gantry
