/*
 * Checks the quillet validators with Qt's data-driven tests: each *_data slot builds a table of
 * rows, and its paired slot reads one row at a time with QFETCH. The regular-expression validator
 * is built two ways, from a count and a pattern as an allow-list or from a pattern and a parent as
 * a deny-list, and the test checks which mode it reports before validating. A line-edit test sends
 * real keystrokes, so refused characters never reach the text. The integer validator is checked
 * both for its verdict and for what fixup makes of the same text.
 */
#include <QTest>

#include <QLineEdit>

#include "TestMain.h"
#include "quillet/CValidator.h"

using quillet::CIntValidator;
using quillet::CRegExpValidator;

class TestValidators : public QObject
{
    Q_OBJECT
private slots:
    void regExpValidator_data()
    {
        QTest::addColumn<bool>("allowList");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("expected");

        // Stored as int so one column can hold either verdict; the test casts the validator's
        // state back to int to compare.
        const int ok = QValidator::Acceptable;
        const int bad = QValidator::Invalid;
        // the login page's deny-list of characters that cannot be in a user name
        QTest::newRow("deny: plain name") << false << "alice" << ok;
        // An empty name holds no denied character, so it passes.
        QTest::newRow("deny: empty") << false << "" << ok;
        QTest::newRow("deny: space") << false << "a b" << bad;
        QTest::newRow("deny: slash") << false << "a/b" << bad;
        QTest::newRow("deny: apostrophe") << false << "O'Neil" << bad;
        QTest::newRow("deny: backslash") << false << "a\\b" << bad;
        QTest::newRow("deny: quote") << false << "say\"hi" << bad;
        QTest::newRow("deny: percent at end") << false << "bob%" << bad;
        QTest::newRow("deny: dots and digits") << false << "j.doe_42" << ok;
        // the on-screen text's allow-list of at most 33 letters, digits and CJK characters
        QTest::newRow("allow: empty") << true << "" << ok;
        QTest::newRow("allow: short text") << true << "Cam1" << ok;
        QTest::newRow("allow: CJK") << true << QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd") << ok;
        QTest::newRow("allow: 33 characters") << true << QString(33, QLatin1Char('a')) << ok;
        // 33 characters fill the {33} count exactly; one more makes the allow-list reject the
        // text.
        QTest::newRow("allow: 34 characters") << true << QString(34, QLatin1Char('a')) << bad;
        QTest::newRow("allow: space") << true << "a b" << bad;
        QTest::newRow("allow: punctuation") << true << "abc!" << bad;
        QTest::newRow("allow: outside the CJK block") << true << QString::fromUtf8("\xe3\x81\x82") << bad;
    }

    void regExpValidator()
    {
        QFETCH(bool, allowList);
        QFETCH(QString, input);
        QFETCH(int, expected);
        QObject owner;
        // Declared after owner so it is destroyed first and detaches itself, leaving owner no
        // child to delete a second time.
        QScopedPointer<CRegExpValidator> validator;
        if (allowList) {
            // The count 33 goes both into the pattern's repeat and into the constructor, and that
            // overload makes an allow-list.
            const QRegExp rx(QStringLiteral("[a-zA-Z0-9\\x4e00-\\x9fa5]{%1}").arg(33), Qt::CaseSensitive,
                             QRegExp::RegExp);
            validator.reset(new CRegExpValidator(33, rx));
        } else {
            const QRegExp rx(QStringLiteral("[ \\\\/:*?<|>%'\"]+"), Qt::CaseSensitive, QRegExp::RegExp);
            validator.reset(new CRegExpValidator(rx, &owner));
        }
        QCOMPARE(validator->isDenyList(), !allowList);
        int pos = 0;
        QCOMPARE(int(validator->validate(input, pos)), expected);
    }

    void regExpValidatorKeepsCharactersOutOfAnEdit()
    {
        QLineEdit edit;
        edit.setValidator(new CRegExpValidator(QRegExp(QStringLiteral("[ \\\\/:*?<|>%'\"]+")), &edit));
        // Each click passes through the validator; the space, slash and colon are refused, leaving
        // only the letters.
        QTest::keyClicks(&edit, QStringLiteral("a b/c:d"));
        QCOMPARE(edit.text(), QStringLiteral("abcd"));
    }

    void intValidator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("in range") << "50" << int(QValidator::Acceptable) << "50";
        QTest::newRow("empty") << "" << int(QValidator::Intermediate) << "";
        // 150 has no more digits than 100, so it is only Intermediate, and fixup clamps it to the
        // top, 100.
        QTest::newRow("above, fixed to top") << "150" << int(QValidator::Intermediate) << "100";
        // 1000 is Invalid, yet fixup still clamps it to 100; -5 fixes up to the bottom, 0, while
        // letters are left as they are.
        QTest::newRow("too many digits") << "1000" << int(QValidator::Invalid) << "100";
        QTest::newRow("negative with a positive range") << "-5" << int(QValidator::Invalid) << "0";
        QTest::newRow("letters") << "1a" << int(QValidator::Invalid) << "1a";
    }

    void intValidator()
    {
        QFETCH(QString, input);
        QFETCH(int, expected);
        QFETCH(QString, fixed);
        CIntValidator validator(0, 100);
        int pos = 0;
        QString text = input;
        QCOMPARE(int(validator.validate(text, pos)), expected);
        // fixup runs on the same string validate saw, so each row checks both steps on one input.
        validator.fixup(text);
        QCOMPARE(text, fixed);
    }
};

VISTRO_TEST_MAIN(TestValidators)
#include "tst_validators.moc"
