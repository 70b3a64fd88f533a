#pragma once
// The plug-in's short notice: a 320 x 48 strip at the top centre of its parent with an icon for the
// kind, the text, an optional link that opens the storage folder, and a close button. A text that
// needs more room (a long translation, the link beside it) widens the strip, up to its parent's
// width; past that the text wraps and the strip grows downwards. It closes itself after 3 s and
// deletes itself when closed. GUI thread only.
#include <memory>

#include <QFrame>
#include <QUrl>

namespace Ui {
class MessageTip;
}

namespace camwise {

class ClockTimer;

enum MessageTipType
{
    MessageTipSuccess = 1,
    MessageTipFailed = 2,
    MessageTipWarning = 3,
    MessageTipQuestion = 4
};

class MessageTip : public QFrame
{
    Q_OBJECT
public:
    // Kinds outside MessageTipType show as success.
    MessageTip(int iType, const QString& strText, bool bSmallFont, QWidget* parent = nullptr);
    ~MessageTip() override;

    static void showMessage(bool bSmallFont, int iType, const QString& strText, QWidget* parent);
    // Also shows the link that opens the folder; the folder is remembered for every open tip's link.
    static void showMessageWithPath(bool bSmallFont, int iType, const QString& strText,
                                    const QString& strFolder, QWidget* parent);

    void setMessageText(const QString& strText);

    // Asks the desktop to open the folder. Where no program can open folders (no file manager, no
    // xdg-open), a failure tip in `parent` says so and names the folder, so the user still learns
    // where the files are. False when the folder was not opened.
    static bool openFolder(const QString& strFolder, QWidget* parent);

    // The icon button's object name for a kind; the style sheet turns it into a picture.
    static QString iconObjectName(int iType);
    // The address the folder link opens: a "file:///" address as it stands, a local folder as a
    // proper file URL (so '#' or '%' in a folder name stay part of the path).
    static QUrl folderUrl(const QString& strFolder);

    static const int kAutoCloseMs = 3000;
    // The strip's size while its text fits in it.
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 48;

protected slots:
    void onTimerout();
    void onCloseBtnClick();
    void onOpenPicFolderBtnClicked();

private:
    // Sizes and places the strip for its text and link.
    void fitText();

    std::unique_ptr<Ui::MessageTip> m_pUi;
    ClockTimer* m_pTimer = nullptr;
};

} // namespace camwise
