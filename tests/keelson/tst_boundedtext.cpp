/*
 * Tests keelson::copyBounded and readBounded, which move text between a std::string and a
 * fixed-size char field. Table rows drive copyIntoField and readFromField. A last slot checks that
 * the array overloads take the size from the array itself. Each copy is checked twice: once for
 * the field's own bytes and once for the bytes just past it.
 */
#include <QTest>

#include <cstring>
#include <string>

#include "TestMain.h"
#include "keelson/BoundedText.h"

// Fields are prefilled with 'x' so that a copy that leaves stale bytes or runs past its size shows.
class TestBoundedText : public QObject
{
    Q_OBJECT
private slots:
    void copyIntoField_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("expected"); // the field's bytes after the copy

        // Two characters go into a field of five. All three bytes after them must be NUL, not just
        // the first.
        QTest::newRow("short text: NUL, rest zeroed") << QByteArray("ab") << 5 << QByteArray("ab\0\0\0", 5);
        QTest::newRow("exactly size - 1 fits") << QByteArray("abcd") << 5 << QByteArray("abcd\0", 5);
        // Eight characters go into a field of five, so only size - 1 = 4 of them are kept and the
        // fifth byte is the NUL.
        QTest::newRow("longer text is cut") << QByteArray("abcdefgh") << 5 << QByteArray("abcd\0", 5);
        QTest::newRow("empty text clears the field") << QByteArray() << 3 << QByteArray("\0\0\0", 3);
        QTest::newRow("one-byte field holds only the NUL") << QByteArray("abc") << 1 << QByteArray("\0", 1);
        // With size 0 the expected field is empty, and the check below requires all 16 bytes to
        // still be 'x'.
        QTest::newRow("zero-size field untouched") << QByteArray("abc") << 0 << QByteArray();
    }

    void copyIntoField()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, size);
        QFETCH(QByteArray, expected);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        keelson::copyBounded(buffer, static_cast<size_t>(size),
                             std::string(source.constData(), source.size()));
        QCOMPARE(QByteArray(buffer, size), expected);
        // Every byte of the 16-byte buffer past size must still be 'x'. For size 5 that is 11
        // bytes.
        QCOMPARE(QByteArray(buffer + size, int(sizeof buffer) - size),
                 QByteArray(int(sizeof buffer) - size, 'x'));
    }

    void readFromField_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("up to the first NUL") << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("NUL first: empty") << QByteArray("\0abc", 4) << QByteArray();
        // The field has no NUL and "tail" follows it in the record, so the read must stop at 4
        // bytes.
        QTest::newRow("no NUL: whole field, not past it") << QByteArray("abcd") << QByteArray("abcd");
    }

    void readFromField()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, expected);
        // The field sits in front of more text, as in a record, so a read that ignored the size shows.
        const QByteArray record = field + QByteArray("tail");
        const std::string text = keelson::readBounded(record.constData(), static_cast<size_t>(field.size()));
        QCOMPARE(QByteArray(text.data(), int(text.size())), expected);
    }

    void arrayFormsUseTheFieldSize()
    {
        struct
        {
            char name[4];
            char next[4];
        } record;
        std::memset(&record, 'x', sizeof record);
        // name is char[4], so only "abc" and a NUL fit, and next must keep its 'x' bytes.
        keelson::copyBounded(record.name, "abcdef");
        QCOMPARE(QByteArray(record.name, 4), QByteArray("abc\0", 4));
        QCOMPARE(QByteArray(record.next, 4), QByteArray("xxxx"));
        // All four bytes of name are filled with no NUL. readBounded must still stop at the
        // array's end instead of running on into next.
        std::memcpy(record.name, "wxyz", 4);
        QCOMPARE(keelson::readBounded(record.name), std::string("wxyz"));
    }
};

VISTRO_TEST_APPLESS_MAIN(TestBoundedText)
#include "tst_boundedtext.moc"
