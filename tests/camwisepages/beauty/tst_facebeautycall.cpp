// The beauty binding over a fake engine library: what each operation hands the engine (whole records,
// byte for byte, as the fake copied them during the call), what it answers, and how it behaves without
// the library or without one of its functions.
#include <QFile>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <dlfcn.h>

#include "FaceBeautyCall.h"
#include "FakeReelctl.h"
#include "TestMain.h"

using camwise::BeautyEffectType;
using camwise::FaceBeautyCall;

namespace {

// Engine function names as the fake journals them; the tests use them both to build expected call
// text and to set per-function answers.
const char* const kEnable = "Reelo_FU_SetFaceBeautyEnable";
const char* const kMakeupEnable = "Reelo_FU_SetLightMakeupEnable";
const char* const kSkin = "Reelo_FU_SetFaceBeautyEffect";
const char* const kShape = "Reelo_FU_SetFaceShapeEffect";
const char* const kFilter = "Reelo_FU_SetFilterEffect";
const char* const kMakeup = "Reelo_FU_SetMakeupEffects";
const char* const kSkinDefault = "Reelo_FU_SetFaceBeautyEffectsDefault";
const char* const kShapeDefault = "Reelo_FU_SetFaceShapeEffectsDefault";

// Variants of the fake: the whole library, or one function left out.
enum Variant
{
    // Each value is the suffix of a fake library file, so fakePath(5) names the build that lacks
    // the filter function.
    Whole = 0,
    WithoutEnable = 1,
    WithoutMakeupEnable = 2,
    WithoutFilter = 5,
    WithoutMakeup = 6
};

QString fakePath(int variant)
{
    return QStringLiteral(FAKE_REELCTL_DIR "/libFakeReelctl%1.so").arg(variant);
}

// (offset, value) pairs of a golden record; every other byte is 0.
using Fields = QVector<QPair<int, int32_t>>;

// Starts from size zero bytes and copies each int32 at its offset in host byte order; a later pair
// at the same offset overwrites an earlier one. Example: skin({{0, 37}}) is 80 bytes with 37 in
// the first four.
QByteArray record(int size, const Fields& fields)
{
    QByteArray bytes(size, '\0');
    for (const auto& f : fields) {
        std::memcpy(bytes.data() + f.first, &f.second, sizeof f.second);
    }
    return bytes;
}
QByteArray skin(const Fields& fields)
{
    return record(80, fields);
}
// The shape record always carries 100 at offset 4.
QByteArray shape(Fields fields)
{
    // Prepended rather than appended, so a caller's own pair at offset 4 is written later and
    // wins.
    fields.prepend({4, 100});
    return record(136, fields);
}
QByteArray filter(const Fields& fields)
{
    // As the filter tests use it: filter id at offset 0, level at 4, variant at 8.
    return record(20, fields);
}

// One call the fake saw: "function(port, ints...)" and the record's bytes.
struct Seen
{
    QString call;
    QByteArray bytes;
};

// Builds text in the same form seen() does, e.g. callText(kEnable, 7, {1}) gives
// "Reelo_FU_SetFaceBeautyEnable(7, 1)".
QString callText(const char* function, int port, std::initializer_list<int> ints = {})
{
    QString text = QStringLiteral("%1(%2").arg(QLatin1String(function)).arg(port);
    for (int v : ints) {
        text += QStringLiteral(", %1").arg(v);
    }
    return text + QLatin1Char(')');
}

// The fake library as the test sees it: the same loaded copy as the binding's (dlopen by the same path).
class Fake
{
public:
    explicit Fake(int variant)
    {
        // RTLD_NODELETE keeps the library mapped after dlclose, so the copy the binding opened by
        // the same path keeps its code and state when this object goes away.
        m_handle = dlopen(QFile::encodeName(fakePath(variant)).constData(), RTLD_NOW | RTLD_NODELETE);
        if (m_handle) {
            // All four hooks must resolve for isValid(); if the open fails they stay null and no
            // test step may call them.
            m_clear = reinterpret_cast<FakeReelctlClearFn>(dlsym(m_handle, "FakeReelctl_Clear"));
            m_count = reinterpret_cast<FakeReelctlCountFn>(dlsym(m_handle, "FakeReelctl_Count"));
            m_call = reinterpret_cast<FakeReelctlCallFn>(dlsym(m_handle, "FakeReelctl_Call"));
            m_answer = reinterpret_cast<FakeReelctlAnswerFn>(dlsym(m_handle, "FakeReelctl_Answer"));
        }
        // Clearing here gives every test an empty journal and default answers, even though the
        // loaded copy carries state over from earlier tests.
        if (isValid()) {
            m_clear();
        }
    }
    ~Fake()
    {
        if (m_handle) {
            dlclose(m_handle);
        }
    }
    bool isValid() const { return m_clear && m_count && m_call && m_answer; }
    // Empties the journal and puts every answer back to 1.
    void clear() { m_clear(); }
    // From this call on, the named function returns this byte; the binding treats any nonzero byte
    // as success.
    void answer(const char* function, unsigned char byte) { m_answer(function, byte); }
    void answerAll(unsigned char byte)
    {
        // Sets the same answer for every name listed in FAKE_REELCTL_FUNCTIONS.
        for (const char* f : {FAKE_REELCTL_FUNCTIONS}) {
            m_answer(f, byte);
        }
    }

    // Rebuilds the whole journal on each call: entries 0 to count-1 are copied into a zeroed
    // FakeReelctlCall and turned into call text plus recordSize bytes of record.
    std::vector<Seen> seen() const
    {
        std::vector<Seen> out;
        for (int i = 0; i < m_count(); ++i) {
            FakeReelctlCall c{};
            m_call(i, &c);
            QString text = QStringLiteral("%1(%2").arg(QLatin1String(c.function)).arg(c.port);
            for (int k = 0; k < c.intCount; ++k) {
                text += QStringLiteral(", %1").arg(c.ints[k]);
            }
            out.push_back(
                {text + QLatin1Char(')'), QByteArray(reinterpret_cast<const char*>(c.record), c.recordSize)});
        }
        return out;
    }
    QStringList calls() const
    {
        QStringList out;
        for (const Seen& s : seen()) {
            out << s.call;
        }
        return out;
    }
    // Records handed to one function, in call order.
    QList<QByteArray> records(const char* function) const
    {
        QList<QByteArray> out;
        for (const Seen& s : seen()) {
            // Matching the name plus '(' keeps kSkin from also catching kSkinDefault, whose name
            // begins with the same letters.
            if (s.call.startsWith(QLatin1String(function) + QLatin1Char('('))) {
                out << s.bytes;
            }
        }
        return out;
    }

private:
    void* m_handle = nullptr;
    FakeReelctlClearFn m_clear = nullptr;
    FakeReelctlCountFn m_count = nullptr;
    FakeReelctlCallFn m_call = nullptr;
    FakeReelctlAnswerFn m_answer = nullptr;
};

BeautyEffectType code(int c)
{
    // A plain cast, so tests can hand the binding codes outside the named enumerators, such as 20
    // and -1.
    return static_cast<BeautyEffectType>(c);
}

} // namespace

Q_DECLARE_METATYPE(Fields)

class tst_FaceBeautyCall : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a code, the engine function it must reach and the exact record sent with
    // level 37. Code 0 also writes 0, 4 and 1 at offsets 32, 36 and 40; codes 8 and 9 leave the
    // shape mode at offset 0 as 0, while 10 to 18 set it to 4.
    void effectCodes_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("sent");

        QTest::newRow("0 buff, with its smoothing settings")
            << 0 << kSkin << skin({{28, 37}, {32, 0}, {36, 4}, {40, 1}});
        QTest::newRow("1 whiten") << 1 << kSkin << skin({{0, 37}});
        QTest::newRow("2 red") << 2 << kSkin << skin({{4, 37}});
        QTest::newRow("3 sharpen") << 3 << kSkin << skin({{8, 37}});
        QTest::newRow("4 eye brighten") << 4 << kSkin << skin({{12, 37}});
        QTest::newRow("5 tooth whiten") << 5 << kSkin << skin({{16, 37}});
        QTest::newRow("6 remove pouch") << 6 << kSkin << skin({{20, 37}});
        QTest::newRow("7 remove nasolabial") << 7 << kSkin << skin({{24, 37}});
        QTest::newRow("8 big eye, mode 0") << 8 << kShape << shape({{12, 37}});
        QTest::newRow("9 cheek thin, mode 0") << 9 << kShape << shape({{8, 37}});
        QTest::newRow("10 cheek V") << 10 << kShape << shape({{0, 4}, {32, 37}});
        QTest::newRow("11 cheek narrow") << 11 << kShape << shape({{0, 4}, {36, 37}});
        QTest::newRow("12 eye circle") << 12 << kShape << shape({{0, 4}, {76, 37}});
        QTest::newRow("13 cheek bones") << 13 << kShape << shape({{0, 4}, {44, 37}});
        QTest::newRow("14 lower jaw") << 14 << kShape << shape({{0, 4}, {48, 37}});
        QTest::newRow("15 nose") << 15 << kShape << shape({{0, 4}, {24, 37}});
        QTest::newRow("16 mouth") << 16 << kShape << shape({{0, 4}, {28, 37}});
        QTest::newRow("17 long nose") << 17 << kShape << shape({{0, 4}, {64, 37}});
        QTest::newRow("18 smile") << 18 << kShape << shape({{0, 4}, {72, 37}});
        QTest::newRow("19 filter level") << 19 << kFilter << filter({{4, 37}});
    }

    // Every code switches the port's effects on first, then sends the whole record that holds it; the
    // answer is the effect call's, not the switch's.
    void effectCodes()
    {
        QFETCH(int, effect);
        QFETCH(QString, function);
        QFETCH(QByteArray, sent);
        Fake fake(Whole);
        QVERIFY(fake.isValid());
        FaceBeautyCall call(fakePath(Whole));
        // The switch is told to refuse, so a true result can only come from the effect call.
        fake.answer(kEnable, 0);

        QVERIFY(call.setBeautyEffect(code(effect), 37, 7));
        const std::vector<Seen> seen = fake.seen();
        QCOMPARE(int(seen.size()), 2);
        QCOMPARE(seen[0].call, callText(kEnable, 7, {1}));
        QCOMPARE(seen[1].call, callText(function.toLatin1().constData(), 7));
        QCOMPARE(seen[1].bytes, sent);

        // Reversed: the effect refuses while the switch accepts, and the result must be false.
        fake.answer(function.toLatin1().constData(), 0);
        fake.answer(kEnable, 1);
        QVERIFY(!call.setBeautyEffect(code(effect), 37, 7));
    }

    void unknownCodeAnswersTheSwitch_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("answer");
        // Codes outside 0 to 19 reach only the switch, and the result is whatever the switch
        // answered.
        QTest::newRow("20, switch accepts") << 20 << 1;
        QTest::newRow("20, switch refuses") << 20 << 0;
        QTest::newRow("-1, switch accepts") << -1 << 1;
        QTest::newRow("-1, switch refuses") << -1 << 0;
    }

    void unknownCodeAnswersTheSwitch()
    {
        QFETCH(int, effect);
        QFETCH(int, answer);
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));
        fake.answer(kEnable, uchar(answer));

        QCOMPARE(call.setBeautyEffect(code(effect), 37, 7), answer != 0);
        QCOMPARE(fake.calls(), QStringList{callText(kEnable, 7, {1})});
    }

    // The records keep every value sent so far, for every port.
    void recordsKeepEarlierValues()
    {
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));

        // Ports 3 and 5 share one skin record: port 5's call still carries the 30 set through port
        // 3 at offset 0.
        QVERIFY(call.setBeautyEffect(code(1), 30, 3));
        QVERIFY(call.setBeautyEffect(code(2), 40, 5));
        QCOMPARE(fake.records(kSkin), (QList<QByteArray>{skin({{0, 30}}), skin({{0, 30}, {4, 40}})}));
        QCOMPARE(fake.calls().last(), callText(kSkin, 5));

        // Codes 8 and 9 leave the shape mode; once a detailed code set it to 4 it stays.
        QVERIFY(call.setBeautyEffect(code(8), 10, 7));
        QVERIFY(call.setBeautyEffect(code(10), 20, 7));
        QVERIFY(call.setBeautyEffect(code(9), 30, 7));
        QCOMPARE(fake.records(kShape),
                 (QList<QByteArray>{shape({{12, 10}}), shape({{0, 4}, {12, 10}, {32, 20}}),
                                    shape({{0, 4}, {8, 30}, {12, 10}, {32, 20}})}));
    }

    // A refused change stays in the record and goes again with the next one.
    void refusedValueIsSentAgain()
    {
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));
        // The refused 25 at offset 8 stays in the record, so the next accepted call carries it
        // together with 35 at offset 12.
        fake.answer(kSkin, 0);
        QVERIFY(!call.setBeautyEffect(code(3), 25, 7));
        fake.answer(kSkin, 1);
        QVERIFY(call.setBeautyEffect(code(4), 35, 7));
        QCOMPARE(fake.records(kSkin).last(), skin({{8, 25}, {12, 35}}));
    }

    void levelConversion_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("level");
        // The double level is truncated toward zero and clamped to the int range; NaN becomes 0.
        // Each row checks the int32 written at offset 0 of the skin record.
        QTest::newRow("37.9 truncates") << 37.9 << 37;
        QTest::newRow("-0.5 truncates toward zero") << -0.5 << 0;
        QTest::newRow("100") << 100.0 << 100;
        QTest::newRow("1e10 saturates") << 1e10 << std::numeric_limits<int>::max();
        QTest::newRow("-1e10 saturates") << -1e10 << std::numeric_limits<int>::min();
        QTest::newRow("infinity saturates")
            << std::numeric_limits<double>::infinity() << std::numeric_limits<int>::max();
        QTest::newRow("NaN is 0") << std::nan("") << 0;
    }

    void levelConversion()
    {
        QFETCH(double, value);
        QFETCH(int, level);
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));
        QVERIFY(call.setBeautyEffect(code(1), value, 7));
        QCOMPARE(fake.records(kSkin), QList<QByteArray>{skin({{0, level}})});
    }

    // Index maps to engine id and variant, not in index order: index 6 sends id 10, while indices
    // 10 and 11 share id 8 with variants 4 and 6. Index 0 sends id 0 and leaves the variant as the
    // record holds it, which is 0 here.
    void filters_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("variant");
        QTest::newRow("0 origin keeps the variant") << 0 << 0 << 0;
        QTest::newRow("1 bailiang4") << 1 << 1 << 4;
        QTest::newRow("2 fennen5") << 2 << 2 << 5;
        QTest::newRow("3 gexing6") << 3 << 3 << 6;
        QTest::newRow("4 lengsediao1") << 4 << 4 << 1;
        QTest::newRow("5 lengsediao6") << 5 << 5 << 6;
        QTest::newRow("6 mitao4") << 6 << 10 << 4;
        QTest::newRow("7 nuansediao2") << 7 << 6 << 2;
        QTest::newRow("8 xiaoqingxin4") << 8 << 7 << 4;
        QTest::newRow("9 zhiganhui5") << 9 << 9 << 5;
        QTest::newRow("10 ziran4") << 10 << 8 << 4;
        QTest::newRow("11 ziran6") << 11 << 8 << 6;
    }

    // The level comes from the last filter-level change.
    void filters()
    {
        QFETCH(int, index);
        QFETCH(int, id);
        QFETCH(int, variant);
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));
        // Code 19 stores level 60 in the filter record first; clearing the journal then leaves
        // only the filter call to check, and answer 2 shows nonzero counts as success.
        QVERIFY(call.setBeautyEffect(code(19), 60, 7));
        fake.clear();
        fake.answer(kFilter, 2);

        QVERIFY(call.setFilterEffect(index, 7));
        QCOMPARE(fake.calls(), QStringList{callText(kFilter, 7)});
        QCOMPARE(fake.records(kFilter), QList<QByteArray>{filter({{0, id}, {4, 60}, {8, variant}})});
    }

    void filterOriginAndUnknownIndex()
    {
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));
        // Trace: index 11 sends id 8 with variant 6; index 0 sends id 0 and keeps variant 6; 12
        // and -1 resend that same origin record and return the engine's answer, now 0. The level
        // stays 0 because no code 19 was sent.
        QVERIFY(call.setFilterEffect(11, 7));
        QVERIFY(call.setFilterEffect(0, 7));
        fake.answer(kFilter, 0);
        QVERIFY(!call.setFilterEffect(12, 7));
        QVERIFY(!call.setFilterEffect(-1, 7));
        const QByteArray origin = filter({{0, 0}, {8, 6}});
        QCOMPARE(fake.records(kFilter),
                 (QList<QByteArray>{filter({{0, 8}, {8, 6}}), origin, origin, origin}));
    }

    void makeups_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("id");
        // Table from index to make-up id: most match their index, but 2, 5, 8 and 11 send 16, 2,
        // 17 and 18.
        const int ids[] = {0, 1, 16, 3, 4, 2, 5, 6, 17, 8, 9, 18, 11, 12, 13};
        const char* names[] = {"Remover", "PeachFlower",    "NextDoor", "Punk",  "MapleLeaf",
                               "Retro",   "KoiFish",        "Plum",     "Sweet", "RedTea",
                               "Winter",  "MakeUpPersonal", "Cream",    "Clean", "GrapeFruit"};
        for (int i = 0; i < 15; ++i) {
            QTest::addRow("%d %s", i, names[i]) << i << ids[i];
        }
    }

    void makeups()
    {
        QFETCH(int, index);
        QFETCH(int, id);
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));
        // The make-up switch refuses, yet selectMakeup still succeeds, so its answer is the
        // make-up call's; the switch goes first with 1, then the id and level.
        fake.answer(kMakeupEnable, 0);

        QVERIFY(call.selectMakeup(index, 60, 7));
        QCOMPARE(fake.calls(),
                 (QStringList{callText(kMakeupEnable, 7, {1}), callText(kMakeup, 7, {id, 60})}));

        fake.clear();
        fake.answer(kMakeup, 0);
        // setMakeupEffect takes the port first and sends the style call alone, without the switch;
        // with that call refused it returns false.
        QVERIFY(!call.setMakeupEffect(7, index, 45));
        QCOMPARE(fake.calls(), QStringList{callText(kMakeup, 7, {id, 45})});
    }

    void makeupOutsideTheTable()
    {
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));
        // Index 15 is past the table: selectMakeup sends only the switch and returns its answer,
        // true here, and false for -1 once the switch refuses.
        QVERIFY(call.selectMakeup(15, 60, 7));
        QCOMPARE(fake.calls(), QStringList{callText(kMakeupEnable, 7, {1})});
        fake.answer(kMakeupEnable, 0);
        QVERIFY(!call.selectMakeup(-1, 60, 7));

        fake.clear();
        // setMakeupEffect with an index outside the table makes no call at all and returns false.
        QVERIFY(!call.setMakeupEffect(7, 15, 60));
        QVERIFY(!call.setMakeupEffect(7, -1, 60));
        QVERIFY(fake.calls().isEmpty());
    }

    // The switches and the defaults pass the port (and the switch) through; the records stay as they are.
    void switchesAndDefaults()
    {
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));
        QVERIFY(call.setBeautyEffect(code(1), 30, 7));
        QVERIFY(call.setFaceBeautyEnable(7, true));
        QVERIFY(call.setFaceBeautyEnable(7, false));
        QVERIFY(call.setLightMakeupEnable(7, true));
        QVERIFY(call.setLightMakeupEnable(7, false));
        QVERIFY(call.setFaceBeautyEffectsDefault(7));
        QVERIFY(call.setFaceShapeEffectsDefault(7));
        QVERIFY(call.setBeautyEffect(code(2), 40, 7));
        // mid(2, 6) skips the switch and skin call of the first setBeautyEffect and stops before
        // the last pair. The final skin record still holds 30 and 40, so neither the switches nor
        // the defaults reset the stored record.
        QCOMPARE(fake.calls().mid(2, 6),
                 (QStringList{callText(kEnable, 7, {1}), callText(kEnable, 7, {0}),
                              callText(kMakeupEnable, 7, {1}), callText(kMakeupEnable, 7, {0}),
                              callText(kSkinDefault, 7), callText(kShapeDefault, 7)}));
        QCOMPARE(fake.records(kSkin).last(), skin({{0, 30}, {4, 40}}));
    }

    void engineAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2 is success too") << 2 << true;
        QTest::newRow("255") << 255 << true;
    }

    void engineAnswers()
    {
        QFETCH(int, answer);
        QFETCH(bool, result);
        Fake fake(Whole);
        FaceBeautyCall call(fakePath(Whole));
        // Every function gives the same byte, so the switch and the effect call agree and each
        // operation's result depends only on that byte.
        fake.answerAll(uchar(answer));
        QCOMPARE(call.setBeautyEffect(code(0), 50, 7), result);
        QCOMPARE(call.setBeautyEffect(code(8), 50, 7), result);
        QCOMPARE(call.setBeautyEffect(code(19), 50, 7), result);
        QCOMPARE(call.setFilterEffect(1, 7), result);
        QCOMPARE(call.selectMakeup(1, 50, 7), result);
        QCOMPARE(call.setMakeupEffect(7, 1, 50), result);
        QCOMPARE(call.setFaceBeautyEnable(7, true), result);
        QCOMPARE(call.setLightMakeupEnable(7, true), result);
        QCOMPARE(call.setFaceBeautyEffectsDefault(7), result);
        QCOMPARE(call.setFaceShapeEffectsDefault(7), result);
    }

    void withoutTheLibrary_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no such file") << QStringLiteral(FAKE_REELCTL_DIR "/libNothing.so");
        // A bare file name is not loaded, even though a fake of that name exists in
        // FAKE_REELCTL_DIR.
        QTest::newRow("bare name, never searched") << QStringLiteral("libFakeReelctl0.so");
        QTest::newRow("empty") << QString();
    }

    void withoutTheLibrary()
    {
        QFETCH(QString, path);
        // The fake is opened only to read its journal, which must stay empty: no operation reaches
        // the library when the binding has none loaded.
        Fake fake(Whole);
        FaceBeautyCall call(path);
        QVERIFY(!call.isLoaded());
        QVERIFY(!call.setBeautyEffect(code(1), 50, 7));
        QVERIFY(!call.setFilterEffect(1, 7));
        QVERIFY(!call.selectMakeup(1, 50, 7));
        QVERIFY(!call.setMakeupEffect(7, 1, 50));
        QVERIFY(!call.setFaceBeautyEnable(7, true));
        QVERIFY(!call.setLightMakeupEnable(7, true));
        QVERIFY(!call.setFaceBeautyEffectsDefault(7));
        QVERIFY(!call.setFaceShapeEffectsDefault(7));
        QVERIFY(fake.calls().isEmpty());
    }

    void withoutOneFunction_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("result");

        // Rows pair a fake with one function left out against an operation, the calls that must
        // still reach the engine, and the result. Without the filter function even skin code 0
        // stops after the switch and fails, while make-up calls are unaffected.
        QTest::newRow("no switch: no effect") << int(WithoutEnable) << "effect" << QStringList() << false;
        QTest::newRow("no filter: effect after the switch")
            << int(WithoutFilter) << "effect" << QStringList{callText(kEnable, 7, {1})} << false;
        QTest::newRow("no filter: no filter choice")
            << int(WithoutFilter) << "filter" << QStringList() << false;
        QTest::newRow("no filter: make-up unaffected")
            << int(WithoutFilter) << "selectMakeup"
            << QStringList{callText(kMakeupEnable, 7, {1}), callText(kMakeup, 7, {1, 50})} << true;
        QTest::newRow("no make-up switch: no make-up choice")
            << int(WithoutMakeupEnable) << "selectMakeup" << QStringList() << false;
        // Without the make-up switch, selectMakeup fails before any call, but setMakeupEffect
        // needs no switch and still succeeds.
        QTest::newRow("no make-up switch: style still set")
            << int(WithoutMakeupEnable) << "setMakeup" << QStringList{callText(kMakeup, 7, {1, 50})} << true;
        QTest::newRow("no make-up style: switch only")
            << int(WithoutMakeup) << "selectMakeup" << QStringList{callText(kMakeupEnable, 7, {1})} << false;
    }

    void withoutOneFunction()
    {
        QFETCH(int, variant);
        QFETCH(QString, operation);
        QFETCH(QStringList, calls);
        QFETCH(bool, result);
        Fake fake(variant);
        QVERIFY(fake.isValid());
        FaceBeautyCall call(fakePath(variant));
        QVERIFY(call.isLoaded());

        bool answer = false;
        if (operation == "effect") {
            // Code 0 for the build without the filter function, so the row shows that even a skin
            // code fails there; other builds use code 1.
            answer = call.setBeautyEffect(code(variant == WithoutFilter ? 0 : 1), 50, 7);
        } else if (operation == "filter") {
            answer = call.setFilterEffect(1, 7);
        } else if (operation == "selectMakeup") {
            answer = call.selectMakeup(1, 50, 7);
        } else {
            answer = call.setMakeupEffect(7, 1, 50);
        }
        QCOMPARE(answer, result);
        QCOMPARE(fake.calls(), calls);
    }
};

VISTRO_TEST_GUILESS_MAIN(tst_FaceBeautyCall)
#include "tst_facebeautycall.moc"
