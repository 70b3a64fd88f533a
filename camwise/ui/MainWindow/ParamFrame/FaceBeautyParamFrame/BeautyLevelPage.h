#pragma once
// What the skin and face-shape pages share around their rows (BeautyLevelRows.h): the construction
// over the page's table of rows, the scroll area's bar, the page's record and the cleared state. The
// page keeps its own slot per row, its reset and its switch.
//
// GUI thread only.
#include <QAbstractButton>
#include <QLineEdit>
#include <QSlider>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

#include "BeautyLevelRows.h"
#include "basalt/ITranslationSupport.h"

class QScrollArea;

namespace camwise {

class BeautyLevelPage : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    ~BeautyLevelPage() override;

    const BeautySettingInfo& record() const { return m_rows->record(); }

public slots:
    // Reset values shown, every control and the reset button disabled; record and store untouched.
    void onClearUIAllParam();

protected:
    struct Setup
    {
        QVector<beautypage::LevelRow> rows; // in the order the page walks them
        QAbstractButton* resetBtn;
        int table;            // the page's BeautyTableCode
        QStringList captions; // translated, in row order
        QScrollArea* scrollArea;
        const char* scrollBarStyle;
    };
    template <class Page> using SliderSlot = void (Page::*)(int);
    template <class Page> using FieldSlot = void (Page::*)(const QString&);

    explicit BeautyLevelPage(QWidget* parent);

    // Run by the page's constructor once its form is built, in this order: the rows set up, cleared
    // when window 1 shows no preview and the scroll bar styled; the page's slots connected, one slider
    // and one field slot per row in row order; then the stored record read (firstStart on an empty
    // table).
    template <class Page>
    void setUpRows(Page* page, Setup setup, const std::vector<SliderSlot<Page>>& sliderSlots,
                   const std::vector<FieldSlot<Page>>& fieldSlots, void (Page::*resetSlot)(),
                   const BeautySettingInfo& firstStart);

    beautypage::LevelRows& rows() { return *m_rows; }

private:
    void initRows(Setup setup);

    std::unique_ptr<beautypage::LevelRows> m_rows;
};

template <class Page>
void BeautyLevelPage::setUpRows(Page* page, Setup setup, const std::vector<SliderSlot<Page>>& sliderSlots,
                                const std::vector<FieldSlot<Page>>& fieldSlots, void (Page::*resetSlot)(),
                                const BeautySettingInfo& firstStart)
{
    QAbstractButton* resetBtn = setup.resetBtn;
    initRows(std::move(setup));
    for (int i = 0; i < m_rows->rows().size(); ++i) {
        connect(m_rows->rows()[i].slider, &QSlider::valueChanged, page, sliderSlots[static_cast<size_t>(i)]);
        connect(m_rows->rows()[i].field, &QLineEdit::textChanged, page, fieldSlots[static_cast<size_t>(i)]);
    }
    connect(resetBtn, &QAbstractButton::clicked, page, resetSlot);
    m_rows->readStored(firstStart);
}

} // namespace camwise
