#pragma once
// What the filter, make-up and container tests add to the beauty pages' fixture: all five beauty
// tables emptied between cases, a tile's selection mark, and window 1's picture shown and measured.
#include <QImage>
#include <QLineEdit>
#include <QSlider>

#include <memory>

#include "../beauty/BeautyWorld.h"
#include "BeautySelectBtn.h"
#include "keelson/LogTestControl.h"
#include "ui_BeautySelectBtn.h"

namespace filtermakeuptest {

using namespace beautytest;

inline void emptyAllTables(BeautyWorld& world)
{
    world.emptyTables();
    world.db.exec(
        QStringLiteral("delete from FilterTable; delete from MakeupTable; delete from BeautyEnableTable;"));
}

// A page of style tiles and one level (filter or make-up) over its own table of template, name and
// level: the world with window 1 previewing, the page built and switched on as the container does.
template <class Page> class TileLevelPageFixture
{
protected:
    TileLevelPageFixture(const char* table, const char* nameColumn, const char* levelColumn)
        : m_table(QLatin1String(table)), m_name(QLatin1String(nameColumn)),
          m_level(QLatin1String(levelColumn))
    {
    }

    QStringList stored()
    {
        return world.db.rows(QStringLiteral("select Template, %1, %2 from %3").arg(m_name, m_level, m_table));
    }
    QString row(const QString& name, int level) const
    {
        return QStringLiteral("Template=1 %1=%2 %3=%4").arg(m_name, name, m_level).arg(level);
    }
    bool start(int kind, bool preview = true)
    {
        if (!world.start(kind, preview)) {
            return false;
        }
        emptyAllTables(world);
        return true;
    }
    void storeRow(const QString& name, int level)
    {
        world.db.exec(QStringLiteral("insert into %1 values(1, '%2', %3)").arg(m_table, name).arg(level));
    }
    void build(bool enable = true)
    {
        page = std::make_unique<Page>();
        page->show();
        if (enable) {
            page->setBeautyEnabled(true);
        }
    }
    QSlider* slider() const { return page->form()->m_pFilterLevelSlider; }
    QLineEdit* levelBox() const { return page->form()->m_pFilterLevelLineEdit; }

    BeautyWorld world;
    std::unique_ptr<Page> page;

private:
    const QString m_table;
    const QString m_name;
    const QString m_level;
};

// The selection border as the tile draws it.
inline bool isSelected(camwise::BeautySelectBtn* btn)
{
    return btn->form()->widget->styleSheet().contains(QLatin1String("solid"));
}

// Clicks a tile's picture as a user does.
inline void clickTile(camwise::BeautySelectBtn* btn)
{
    QTest::mouseClick(btn->form()->pushButton, Qt::LeftButton);
}

// Pumps window 1's preview one frame at a time until two more have been painted, so that a grab
// shows a frame made after the last change.
inline bool showFrames()
{
    camwise::UsbDev* dev = pagestest::manager()->getUsbDev(1);
    if (!dev) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        const int64_t before = trellis::test::PaintedFrames();
        trellis::test::PumpChannel(dev->previewHandle(), 1);
        if (!QTest::qWaitFor([&] { return trellis::test::PaintedFrames() > before; })) {
            return false;
        }
    }
    return true;
}

// Mean of f(pixel) over the part of the image between the fractions (x0, y0) and (x1, y1).
template <typename F>
double meanOver(const QImage& image, F f, double x0 = 0, double y0 = 0, double x1 = 1, double y1 = 1)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    int n = 0;
    for (int y = int(y0 * rgb.height()); y < int(y1 * rgb.height()); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = int(x0 * rgb.width()); x < int(x1 * rgb.width()); ++x) {
            sum += f(line[x]);
            ++n;
        }
    }
    return n ? sum / n : 0;
}

inline double luma(QRgb p)
{
    return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
}

} // namespace filtermakeuptest
