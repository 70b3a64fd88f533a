#pragma once
// Validators of the suite's edits.
#include "quillet/QuilletExport.h"
#include <QIntValidator>
#include <QRegExp>
#include <QValidator>

namespace quillet {

// Whole numbers in [bottom, top]. Text that can still become a number in range is intermediate;
// fixup clamps a number outside the range to the nearer end.
class QUILLET_API CIntValidator : public QIntValidator
{
    Q_OBJECT
public:
    explicit CIntValidator(QObject* parent = nullptr);
    CIntValidator(int bottom, int top, QObject* parent = nullptr);
    ~CIntValidator() override;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

// Two forms:
// - built with a pattern and a parent: a deny-list. Input that contains a match of the pattern is
//   refused, everything else is acceptable (used to keep characters out of names).
// - built with a length and a pattern: an allow-list. Input of at most that many characters that
//   the pattern matches, or that the pattern could still match when more is typed, is acceptable.
class QUILLET_API CRegExpValidator : public QValidator
{
    Q_OBJECT
public:
    CRegExpValidator(const QRegExp& denied, QObject* parent);
    CRegExpValidator(int maxLength, const QRegExp& allowed, QObject* parent = nullptr);
    ~CRegExpValidator() override;

    QValidator::State validate(QString& input, int& pos) const override;

    [[nodiscard]] bool isDenyList() const { return m_iMaxLength < 0; }
    int maxLength() const { return m_iMaxLength; }
    QRegExp regExp() const { return m_rx; }

private:
    QRegExp m_rx;
    int m_iMaxLength = -1; // -1: deny-list form
};

} // namespace quillet

namespace Quillet = quillet;

using quillet::CIntValidator;
using quillet::CRegExpValidator;
