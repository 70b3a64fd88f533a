#pragma once
// Fixture of the on-screen-text page tests: the pages' simulated world with the text page attached to
// the preview area and wired to it as the central frame wires them, its settings database in a
// temporary folder (one file for the whole run; the table is emptied before each test, so every test
// starts as a first start unless it stores rows itself), and the helpers to drive and read the page.
#include <QCheckBox>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionButton>

#include "PagesWorld.h"
#include "TextSettingParamFrame.h"
#include "basalt/BasaltTestControl.h"
#include "cellarium/SQLite3Conn.h"
#include "quillet/QuilletPath.h"
#include "quillet/QuilletTestControl.h"
#include "settings/TextSettingDb.h"
#include "ui_TextSettingParamFrame.h"

namespace osdtest {

using pagestest::manager;

// A record of command 3100: zeros with the bytes of each "offset:hex" item of the text in place.
inline QByteArray golden(const QString& patches)
{
    QByteArray record(int(sizeof(UsbOsdConfig)), '\0');
    for (const QString& item : patches.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int colon = item.indexOf(QLatin1Char(':'));
        const int offset = item.left(colon).toInt();
        const QByteArray bytes = QByteArray::fromHex(item.mid(colon + 1).toLatin1());
        record.replace(offset, bytes.size(), bytes);
    }
    return record;
}

inline QByteArray bytesOf(const UsbOsdConfig& config)
{
    return QByteArray(reinterpret_cast<const char*>(&config), int(sizeof(config)));
}

// The first differing offset of two records, for failure messages.
inline QByteArray firstDifference(const QByteArray& actual, const QByteArray& expected)
{
    for (int i = 0; i < qMin(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            return "offset " + QByteArray::number(i) + ": " + actual.mid(i, 8).toHex() + " expected " +
                   expected.mid(i, 8).toHex();
        }
    }
    return actual.size() == expected.size() ? QByteArray("equal") : QByteArray("sizes differ");
}

class OsdWorld : public pagestest::PagesWorld
{
public:
    // Once per test program, before anything reaches the settings database.
    static void useDataFolder(const QString& folder) { quillet::SetDataPathForTest(folder); }

    // The world with the cameras and an empty TextSettingTable, holding the given rows (ID, WaterMask,
    // TextOverLay, Text), then the page as the central frame builds it.
    bool setUpOsd(const std::vector<usbsim::DeviceDesc>& cameras,
                  const QVector<camwise::TextSettingInfo>& rows = {})
    {
        CSingleton<camwise::TextSettingDb>::Instance(); // the file and its tables
        if (!sql("delete from TextSettingTable")) {
            return false;
        }
        for (const auto& row : rows) {
            Cellarium::CSQLite3Statement st;
            if (!raw().Prepare("insert into TextSettingTable values(?1, ?2, ?3, ?4)", st) ||
                !st.BindInt(1, row.ID) || !st.BindInt(2, row.WaterMask) || !st.BindInt(3, row.TextOverLay) ||
                !st.BindString(4, row.Text.toStdString()) || !st.Execute()) {
                return false;
            }
        }
        if (!setUp(cameras)) {
            return false;
        }
        buildPage();
        trellis::test::ClearJournal();
        return true;
    }

    // A page made the way the central frame makes it, attached and wired to the preview area.
    void buildPage()
    {
        osd = std::make_unique<camwise::TextSettingParamFrame>();
        area->attach(osd.get());
        QObject::connect(area.get(), &camwise::PreviewContainerFrame::signalMoveOSDPoint, osd.get(),
                         &camwise::TextSettingParamFrame::onMoveOSD);
        QObject::connect(osd.get(), &camwise::TextSettingParamFrame::signalOSDPoint, area.get(),
                         &camwise::PreviewContainerFrame::getOSDPoint);
        osd->show();
    }

    // The page built again (detached from the area first), as after a restart of the program.
    void rebuildPage()
    {
        area->detach(osd.get());
        osd.reset();
        buildPage();
    }

    void tearDownOsd()
    {
        if (osd && area) {
            area->detach(osd.get());
        }
        osd.reset();
        tearDown();
    }

    Ui::TextSettingParamFrame* form() const { return osd->form(); }

    // Picks the camera in the preview page's list (current window); true once its preview runs.
    bool startPreview(const std::string& name)
    {
        pick(ui()->camCombox, cameraIndex(name));
        camwise::UsbDev* dev = cameraNamed(name);
        return dev && dev->isPreviewing();
    }
    // The preview page's "close" item: stops the current window's preview.
    void stopPreview() { pick(ui()->camCombox, ui()->camCombox->count() - 1); }

    // A click on the switch's indicator, as the user toggles it.
    static void click(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
    }
    // Types into the text field one character at a time as a keyboard or input method hands them over,
    // so that the field's validator and length apply (QTest::keyClicks sends Latin-1 only).
    void type(const QString& text) const
    {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(form()->m_pTextContentLineEdit, &press);
            QApplication::sendEvent(form()->m_pTextContentLineEdit, &release);
        }
    }
    void confirm() const { QTest::mouseClick(form()->m_pConfirmBtn, Qt::LeftButton); }

    // On-screen-text writes (3100) in the journal, as the SDK decoded them.
    static QStringList osdWrites()
    {
        QStringList out;
        for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
            if (entry.command == USB_SET_OSD) {
                out << QString::fromStdString(entry.detail);
            }
        }
        return out;
    }

    // The table's rows in ID order as "ID WaterMask TextOverLay |Text|".
    QStringList rows()
    {
        Cellarium::CSQLite3Recordset rs;
        QStringList out;
        if (raw().Execute("select ID, WaterMask, TextOverLay, Text from TextSettingTable order by ID", rs)) {
            for (bool row = rs.First(); row; row = rs.Next()) {
                out << QStringLiteral("%1 %2 %3 |%4|")
                           .arg(rs.GetInt(0))
                           .arg(rs.GetInt(1))
                           .arg(rs.GetInt(2))
                           .arg(QString::fromStdString(rs.GetString(3)));
            }
        }
        return out;
    }

    // The stored edition of the program (0 brand, 1 neutral), read by pages built afterwards.
    static void setEdition(int edition)
    {
        QSettings settings(basalt::test::StoreFolder() + QStringLiteral("/AppConfig.ini"),
                           QSettings::IniFormat);
        settings.setValue("App/AppType", edition);
        settings.sync();
    }

    std::unique_ptr<camwise::TextSettingParamFrame> osd;

private:
    // A side connection to the page's database file, to seed and read the table.
    Cellarium::CSQLite3Conn& raw()
    {
        if (!m_raw) {
            m_raw = std::make_unique<Cellarium::CSQLite3Conn>();
            m_raw->Open(quillet::GetTargetPathFile(QStringLiteral("TextSetting.db")).toStdString());
        }
        return *m_raw;
    }
    bool sql(const char* statement) { return raw().Execute(statement); }

    std::unique_ptr<Cellarium::CSQLite3Conn> m_raw;
};

} // namespace osdtest
