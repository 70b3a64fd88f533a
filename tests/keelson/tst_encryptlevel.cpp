/*
 * Checks the score that EncryptLevel::GetEnCryptLevel gives each user and password pair in a
 * table. The rows expect 0 in several cases: an empty password, one shorter than eight characters
 * or longer than 128, one with a single kind of character, one that holds the user name or its
 * reverse in the same case, and any password for an empty user name. Otherwise the score is the
 * number of character kinds minus one, from 1 for two kinds up to 3 for all four.
 */
#include <QTest>

#include "TestMain.h"
#include "keelson/EncryptLevel.h"

class TestEncryptLevel : public QObject
{
    Q_OBJECT
private slots:
    void level_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("level");
        QTest::newRow("empty") << "alice"
                               << "" << 0;
        QTest::newRow("seven chars, four kinds") << "alice"
                                                 << "Ab1!xyz" << 0;
        // The tip promises no upper bound below what the store keeps: long passphrases pass.
        QTest::newRow("seventeen chars") << "alice"
                                         << "Abcdefgh12345678!" << 3;
        // "Ab1!" repeated 16 times is 64 characters with all four kinds, so it scores 3.
        QTest::newRow("64 chars") << "alice" << QString("Ab1!").repeated(16) << 3;
        QTest::newRow("128 chars") << "alice" << QString("Ab1!").repeated(32) << 3;
        // 32 × 4 = 128 characters plus "x" makes 129. This is the first length that drops to 0, so
        // 128 is the longest password that still scores.
        QTest::newRow("129 chars") << "alice" << QString("Ab1!").repeated(32) + "x" << 0;
        QTest::newRow("one kind, digits") << "alice"
                                          << "12345678" << 0;
        QTest::newRow("one kind, lower") << "alice"
                                         << "abcdefgh" << 0;
        QTest::newRow("two kinds") << "alice"
                                   << "abcd1234" << 1;
        QTest::newRow("three kinds") << "alice"
                                     << "Abcd1234" << 2;
        QTest::newRow("four kinds") << "alice"
                                    << "Abcd123!" << 3;
        QTest::newRow("sixteen chars ok") << "alice"
                                          << "Abcdefgh1234567!" << 3;
        QTest::newRow("contains user name") << "alice"
                                            << "Xalice12!" << 0;
        // "ecila" is "alice" reversed, and finding it is enough to give 0.
        QTest::newRow("contains reversed name") << "alice"
                                                << "Pecila123!" << 0;
        // The match is case-sensitive. "Alice" does not count as "alice", so the password scores
        // on its kinds.
        QTest::newRow("name in another letter case is allowed") << "alice"
                                                                << "xAlice12!" << 3;
        QTest::newRow("reversed name in another case is allowed") << "alice"
                                                                  << "Ecila123!" << 3;
        // "Abcd123!" would score 3 with a user name, but an empty name gives 0.
        QTest::newRow("empty user name") << ""
                                         << "Abcd123!" << 0;
        // A lower-case letter plus a space, which counts as "other", makes two kinds and so scores
        // 1.
        QTest::newRow("space counts as other") << "bob"
                                               << "abc defg" << 1;
        // Four "ä" written in UTF-8 plus four digits count as two kinds, giving 1.
        QTest::newRow("non-ASCII counts per character")
            << "bob"
            << QString::fromUtf8("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
                                 "1234")
            << 1;
    }

    void level()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, level);
        QCOMPARE(keelson::EncryptLevel::GetEnCryptLevel(user.toStdString(), password.toStdString()), level);
    }
};

VISTRO_TEST_APPLESS_MAIN(TestEncryptLevel)
#include "tst_encryptlevel.moc"
