/*
 * Provides two line-edit validators. CIntValidator accepts signed integer text within its range
 * and treats text that is still growing toward the range as Intermediate. It rejects text with too
 * many digits, or with a minus sign when negatives are out of range, and fixup clamps a parsed
 * number into the range. CRegExpValidator works either as a deny list, rejecting text in which the
 * pattern occurs anywhere, or as an allow list with a maximum length.
 */
#include "quillet/CValidator.h"

namespace quillet {

CIntValidator::CIntValidator(QObject* parent) : QIntValidator(parent) {}

CIntValidator::CIntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

CIntValidator::~CIntValidator() = default;

QValidator::State CIntValidator::validate(QString& input, int& pos) const
{
    const QString text = input.trimmed();
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+")) {
        // A lone sign or empty text is Intermediate, because typing can continue, except that "-"
        // is Invalid when the bottom is 0 or more.
        return (text.startsWith(QLatin1Char('-')) && bottom() >= 0) ? Invalid : Intermediate;
    }
    bool ok = false;
    // Text that is not a plain number, such as "12a", fails here.
    const qlonglong n = text.toLongLong(&ok);
    if (!ok) {
        return Invalid;
    }
    if (n < 0 && bottom() >= 0) {
        return Invalid;
    }
    // more digits than either end has can never come back into range
    const int digits =
        text.size() - ((text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) ? 1 : 0);
    const int maxDigits = qMax(QString::number(qAbs(qlonglong(bottom()))).size(),
                               QString::number(qAbs(qlonglong(top()))).size());
    if (digits > maxDigits) {
        return Invalid;
    }
    if (n >= bottom() && n <= top()) {
        return Acceptable;
    }
    Q_UNUSED(pos)
    return Intermediate;
}

void CIntValidator::fixup(QString& input) const
{
    bool ok = false;
    const qlonglong n = input.trimmed().toLongLong(&ok);
    if (!ok) {
        return;
    }
    // With the range 0..500, "900" becomes "500". Unparsable text is left unchanged.
    input = QString::number(qBound(qlonglong(bottom()), n, qlonglong(top())));
}

CRegExpValidator::CRegExpValidator(const QRegExp& denied, QObject* parent)
    : QValidator(parent), m_rx(denied), m_iMaxLength(-1)
{
}

CRegExpValidator::CRegExpValidator(int maxLength, const QRegExp& allowed, QObject* parent)
    : QValidator(parent), m_rx(allowed), m_iMaxLength(qMax(0, maxLength))
{
}

CRegExpValidator::~CRegExpValidator() = default;

QValidator::State CRegExpValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos)
    if (!m_rx.isValid()) {
        return Invalid;
    }
    // The work is done on a copy, because matching records state in the QRegExp and this method is
    // const.
    QRegExp rx(m_rx);
    if (isDenyList()) {
        if (rx.isEmpty()) {
            return Acceptable;
        }
        // In deny-list mode the length limit is not checked; any occurrence of the pattern rejects
        // the whole text.
        return rx.indexIn(input) >= 0 ? Invalid : Acceptable;
    }
    if (input.size() > m_iMaxLength) {
        return Invalid;
    }
    // Empty text always passes in allow-list mode.
    if (input.isEmpty() || rx.exactMatch(input)) {
        return Acceptable;
    }
    // a pattern that a longer text would match: every character so far is allowed
    return rx.matchedLength() == input.size() ? Acceptable : Invalid;
}

} // namespace quillet
