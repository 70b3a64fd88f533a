#pragma once
// The plug-in's short notice: a 320 x 48 strip at the top centre of its parent with an icon for the
// kind, the text, an optional link that opens the storage folder, and a close button. A text that
// needs more room (a long translation, the link beside it) widens the strip, up to its parent's
// width; past that the text wraps over the strip's whole width and the strip grows downwards. A tip
// that only informs closes itself after 3 s; one that asks the user to act stays until the user (or
// its owner) closes it. Either deletes itself when closed. GUI thread only.
//
// A tip's text is given as a function that makes it in the program's language: a tip open while the
// user switches the language makes its text anew, and so does its folder link. There is no way to
// show a finished text: one translated before the tip opened would stay in the old language.
//
// Tips shown together (two recordings one full disk ends) stack downwards in the order they came,
// so that none covers another; when one closes, the ones below move up. A tip that finds no room
// left in its parent waits, hidden, until one closes: its 3 s count from when it shows.
#include <functional>
#include <memory>

#include <QFrame>
#include <QLocale>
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
    // Makes the tip's text in the language now in use.
    using Text = std::function<QString()>;

    // Kinds outside MessageTipType show as success.
    MessageTip(int iType, const QString& strText, bool bSmallFont, QWidget* parent = nullptr);
    ~MessageTip() override;

    static void showMessage(bool bSmallFont, int iType, const Text& text, QWidget* parent);
    // Also shows the link that opens the folder; the folder is remembered for every open tip's link.
    static void showMessageWithPath(bool bSmallFont, int iType, const Text& text, const QString& strFolder,
                                    QWidget* parent);
    // The same for a tip that asks the user to act: it stays until closed. The tip, for its owner to
    // close once the user has nothing left to do.
    static MessageTip* showLastingMessageWithPath(int iType, const Text& text, const QString& strFolder,
                                                  QWidget* parent);

    // Asks the desktop to open the folder. Where no program can open folders (no file manager, no
    // xdg-open), a failure tip in `parent` says so and names the folder, so the user still learns
    // where the files are. False when the folder was not opened.
    static bool openFolder(const QString& strFolder, QWidget* parent);

    // The icon button's object name for a kind; the style sheet turns it into a picture.
    static QString iconObjectName(int iType);
    // The locale of the program's language, for numbers, sizes and lists in tips.
    static QLocale languageLocale();
    // A size of free room as the tips give it, in the units of the program's language; its number and
    // unit are joined by a no-break space, so that a wrapped tip keeps them on one line.
    static QString roomText(qint64 bytes);
    // A size of room to free, as roomText gives it but rounded up, so that freeing it is enough.
    static QString roomNeededText(qint64 bytes);
    // The address the folder link opens: a "file:///" address as it stands, a local folder as a
    // proper file URL (so '#' or '%' in a folder name stay part of the path).
    static QUrl folderUrl(const QString& strFolder);

    static const int kAutoCloseMs = 3000;
    // The strip's size while its text fits in it.
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 48;
    // Room above and below the lines of a wrapped text, and before the close button: a line of the
    // text takes all the width the strip has but this.
    static constexpr int kWrapPadding = 8;
    static constexpr int kWrapGap = 12;
    // The first tip's distance from its parent's top, and the space between stacked tips.
    static constexpr int kTop = 8;
    static constexpr int kGap = 4;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

protected slots:
    void onTimerout();
    void onCloseBtnClick();
    void onOpenPicFolderBtnClicked();

private:
    static MessageTip* showWithPath(bool bSmallFont, int iType, const Text& text, const QString& strFolder,
                                    QWidget* parent, bool bLasting);
    // Shows the text as made and fits the strip and its stack to it.
    void applyText(const QString& strText);
    // Sizes and places the strip for its text and link.
    void fitText();
    // Joins the parent's stack of tips, at its end.
    void showStacked();
    // Places the parent's stacked tips one below the other, leaving `leaving` out, and shows the
    // waiting ones that now have room.
    static void restack(QWidget* parent, const MessageTip* leaving);

    // The space before the close button while the text fits on one line (the form's).
    static constexpr int kCloseGap = 43;

    std::unique_ptr<Ui::MessageTip> m_pUi;
    Text m_text; // empty: the text stays as it was given
    ClockTimer* m_pTimer = nullptr;
    quint64 m_iOrder = 0; // when it joined the stack; 0 for a tip outside it
    bool m_bWaiting = false;
    bool m_bClosed = false;
    bool m_bLasting = false; // stays until closed
};

} // namespace camwise
