#pragma once
// What the filter and make-up pages share: picture tiles built from the page's table, of which one is
// selected, one level with slider and number box, and the page's record in its beauty table
// (template 1). The page itself says what a tile choice and a level move send to the engine.
//
// The pages observe no preview events: the container switches them with setBeautyEnabled, which
// always serves the camera previewing in window 1.
//
// GUI thread only.
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "BeautySelectBtn.h"
#include "basalt/ITranslationSupport.h"
#include "settings/BeautySettingInfo.h"

namespace camwise {

class BeautyTilePage : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // The tile of that number, null outside the table.
    BeautySelectBtn* tile(int index) const;
    const BeautySettingInfo& record() const { return m_stBeautyInfo; }

    // The container's switch. On, with a camera in window 1: the controls enabled (disabled for device
    // kind 1) and the page's record shown; without a camera nothing changes. Off: disabled.
    void setBeautyEnabled(bool bEnable);

protected:
    struct Tile
    {
        BeautySelectBtn* button;
        QString caption;     // translated
        const char* picture; // file under the beauty picture folder, null for none
        const char* name;    // the stored name
    };

    // table: the page's BeautyTableCode. blockWhileEnabling: the page's switch blocks the controls'
    // signals while it enables or disables them.
    BeautyTilePage(QWidget* parent, int table, bool blockWhileEnabling);

    // Run by the page's constructor once its form is built, in this order: the tiles (cleared first
    // when window 1 shows no preview), the page's slots, then the stored record.
    void setUpTiles(std::vector<Tile> tiles, QSlider* levelSlider, QLineEdit* levelField);
    template <class Page>
    void connectControls(Page* page, void (Page::*tileClicked)(int), void (Page::*levelMoved)(int));
    void readStored(const BeautySettingInfo& firstStart);

    // Shows the record; only with a camera in window 1.
    virtual void loadParam() = 0;

    void store();
    // The table position of a stored name, -1 for a name the table does not hold.
    int indexOf(const std::string& name) const;
    const char* nameOf(int index) const { return m_tiles[static_cast<size_t>(index)].name; }
    int tileCount() const { return static_cast<int>(m_tiles.size()); }
    void unselectAllBtns();
    void blockAllSignals(bool block);

    QSlider* m_pLevelSlider = nullptr;
    QLineEdit* m_pLevelField = nullptr;
    int m_iSelected = 0;
    BeautySettingInfo m_stBeautyInfo;

protected slots:
    // Non-numbers give 0; the slider clamps to its range and runs the page's level slot on a change.
    void onLevelFieldChanged(const QString& strValue);
    void onEnableWidget(bool bEnable);
    void onClearUIAllParam();

private:
    std::vector<Tile> m_tiles;
    std::map<std::string, int> m_nameIndex;
    int m_iTable;
    bool m_bBlockWhileEnabling;
    // Off after a read of the table that failed: a row the page could not read is never rewritten.
    bool m_bStoring = true;
};

template <class Page>
void BeautyTilePage::connectControls(Page* page, void (Page::*tileClicked)(int),
                                     void (Page::*levelMoved)(int))
{
    for (int i = 0; i < tileCount(); ++i) {
        connect(tile(i), &BeautySelectBtn::signalSelectedBtnClicked, page, tileClicked);
    }
    connect(m_pLevelSlider, &QSlider::valueChanged, page, levelMoved);
    connect(m_pLevelField, &QLineEdit::textChanged, this, &BeautyTilePage::onLevelFieldChanged);
}

} // namespace camwise
