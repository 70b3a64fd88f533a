#pragma once
// Fixture of the beauty page tests: a camera of a chosen device kind previewing in window 1 through
// the preview area, the settings database in a temporary folder with the test's own connection to its
// file (to empty, fill and read the beauty tables, and to count the page's stores), and the player
// library's journal of what reached the engine.
#include <sqlite3.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>

#include "PagesWorld.h"
#include "PublicFaceWidget.h"
#include "keelson/Singleton.h"
#include "quillet/QuilletPath.h"
#include "quillet/QuilletTestControl.h"
#include "reelctl/ReelctlTestControl.h"
#include "settings/TextSettingDb.h"
#include "ui_PublicFaceWidget.h"

namespace beautytest {

// Capability field with private type 23 (position 28, counted from the most significant bit), so that the
// preview start reads the device kind.
inline usbsim::DeviceDesc beautyCamera(int n, int kind)
{
    usbsim::DeviceDesc d = pagestest::camera(n, {}, "00000008");
    d.deviceKind = kind;
    return d;
}

// The test's own connection to "TextSetting.db".
class Database
{
public:
    ~Database() { close(); }
    bool open(const QString& path)
    {
        close();
        return sqlite3_open(path.toUtf8().constData(), &m_db) == SQLITE_OK;
    }
    void close()
    {
        if (m_db) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    bool exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Every row of the query as "column=value" texts joined by spaces.
    QStringList rows(const QString& sql)
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                cells << QStringLiteral("%1=%2").arg(
                    QString::fromUtf8(sqlite3_column_name(st, c)),
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
            }
            out << cells.join(QLatin1Char(' '));
        }
        sqlite3_finalize(st);
        return out;
    }
    int count(const QString& sql)
    {
        const QStringList r = rows(sql);
        return r.size() == 1 ? r.first().section(QLatin1Char('='), 1).toInt() : -1;
    }
    // Counts the UPDATE statements any connection runs on the table (one per stored row).
    bool countUpdates(const QString& table)
    {
        return exec(QStringLiteral("create table if not exists StoreCount(n int);"
                                   "delete from StoreCount;"
                                   "drop trigger if exists CountStores;"
                                   "create trigger CountStores after update on %1 "
                                   "begin insert into StoreCount values(1); end;")
                        .arg(table));
    }
    int updates() { return count(QStringLiteral("select count(*) from StoreCount")); }
    void stopCountingUpdates() { exec(QStringLiteral("drop trigger if exists CountStores;")); }

private:
    sqlite3* m_db = nullptr;
};

// What reached the engine: the journal's entries of one player-library function, as "key=value" texts.
inline QStringList engine(const char* function)
{
    QStringList out;
    for (const auto& entry : reelctl::test::Journal(function)) {
        out << QString::fromStdString(entry.detail);
    }
    return out;
}
inline QStringList engineFunctions()
{
    QStringList out;
    for (const auto& entry : reelctl::test::Journal()) {
        out << QString::fromStdString(entry.function);
    }
    return out;
}
// The value of one key in a "key=value ..." text, -1 when absent.
inline int field(const QString& detail, const QString& key)
{
    for (const QString& part : detail.split(QLatin1Char(' '))) {
        if (part.section(QLatin1Char('='), 0, 0) == key) {
            return part.section(QLatin1Char('='), 1).toInt();
        }
    }
    return -1;
}

// Moves a slider with the keyboard as a user would: page steps of 10, then single steps.
inline void keyTo(QSlider* slider, int target)
{
    int guard = 300;
    while (slider->value() != target && guard-- > 0) {
        const int gap = target - slider->value();
        const Qt::Key key = gap >= 10    ? Qt::Key_PageUp
                            : gap > 0    ? Qt::Key_Right
                            : gap <= -10 ? Qt::Key_PageDown
                                         : Qt::Key_Left;
        QTest::keyClick(slider, key);
    }
}

// Drags a horizontal slider's handle with the mouse to the far end of the groove (right or left).
inline void dragToEnd(QSlider* slider, bool right)
{
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->value();
    opt.sliderValue = slider->value();
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    QPoint at = handle.center();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    const QPoint end(right ? slider->width() + 20 : -20, at.y());
    for (int step = 1; step <= 8; ++step) {
        const QPoint p = at + (end - at) * step / 8;
        QMouseEvent move(QEvent::MouseMove, p, slider->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, end);
}

// Replaces a number box's text by typing, as a user does (select all, then the keys; "" empties it).
inline void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

class BeautyWorld : public pagestest::PagesWorld
{
public:
    // Once per test program: the settings database in its own folder, opened by the product's
    // singleton first, then by the test.
    bool setUpDatabase()
    {
        if (!dataFolder.isValid()) {
            return false;
        }
        quillet::SetDataPathForTest(dataFolder.path());
        CSingleton<camwise::TextSettingDb>::Instance();
        return db.open(quillet::GetTargetPathFile(QStringLiteral("TextSetting.db")));
    }

    // A camera of that kind previewing in window 1 (when preview is set), beauty tables emptied, the
    // engine's journal and refusals forgotten.
    bool start(int kind, bool preview = true)
    {
        if (!setUp({beautyCamera(1, kind)})) {
            return false;
        }
        emptyTables();
        if (preview) {
            pick(ui()->camCombox, cameraIndex("Camera 1"));
            camwise::UsbDev* dev = pagestest::manager()->getUsbDev(1);
            if (!dev || !dev->isPreviewing() || dev->privateCap().iType23 != kind) {
                return false;
            }
        }
        reelctl::test::Reset();
        return true;
    }

    void finish()
    {
        db.stopCountingUpdates();
        reelctl::test::Reset();
        tearDown();
    }

    void emptyTables()
    {
        db.exec(QStringLiteral("delete from BeautyTable; delete from BeautifulTypeTable;"));
    }

    int port() const
    {
        camwise::UsbDev* dev = pagestest::manager()->getUsbDev(1);
        return dev ? dev->playerPort() : -1;
    }

    QTemporaryDir dataFolder;
    Database db;
};

} // namespace beautytest
