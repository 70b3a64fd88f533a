#pragma once
// The title bar a previewing tile shows along its top edge: camera name, stream type, resolution and
// frame rate. GUI thread only.
#include <QFrame>

#include "basalt/ITranslationSupport.h"

namespace Ui {
class PreviewWinTitle;
}

namespace camwise {

class PreviewWinTitle : public QFrame, public basalt::ITranslationSupport
{
    Q_OBJECT
public:
    explicit PreviewWinTitle(QWidget* parent = nullptr);
    ~PreviewWinTitle() override;

    // "1920 * 1080" and "30fps" style values; each label's tool tip shows its whole text.
    void setInfo(const QString& name, const QString& typeName, int width, int height, int frameRate);

    void retranslate() override;

private:
    Ui::PreviewWinTitle* m_pUi = nullptr;
};

} // namespace camwise
