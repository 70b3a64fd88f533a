#pragma once
// Page 2 of the sign-in dialog: choosing and answering three security questions when an account
// is registered, or answering the current user's stored questions before a password reset. The page
// only collects and checks the input; the dialog hands the answers to the account store.
#include <memory>

#include <QMap>
#include <QWidget>

#include "basalt/ITranslationSupport.h"
#include "basalt/UserManager.h"

class QLineEdit;

namespace Ui {
class PasswordProtectionPage;
}

namespace commontoolsfw {

class PasswordProtectionPage : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    enum ProtectionMode
    {
        SetQuestions = 0,  // choose three different questions; the button reads "Login"
        VerifyAnswers = 1, // the stored questions, fixed; the button reads "OK"
    };

    explicit PasswordProtectionPage(QWidget* parent = nullptr);
    ~PasswordProtectionPage() override;

    void setMode(int mode);
    int mode() const { return m_mode; }
    // Question boxes back to 0, 1 and 2; answers emptied and marked valid.
    void resetInput();
    // Takes exactly three question ids as the boxes' choices; any other count changes nothing.
    void setQuestions(const QList<int>& ids);
    void setAccount(const QString& userName, const QString& password);
    QString userName() const { return m_strUserName; }
    QString password() const { return m_strPassword; }
    // Marks the answer of index 0, 1 or 2 wrong; other indexes do nothing.
    void showWrongAnswer(int index);
    // A tip below the questions when the store refused them (text already translated).
    void showError(const QString& text);
    // The current input: (question id, answer as typed), in the order of the boxes.
    basalt::ProtectAnswerList answers() const;

    void retranslate() override;

signals:
    void signalBack();
    void signalOk(const basalt::ProtectAnswerList& result);

private:
    void initQuestions();
    void initUi();
    bool checkInput();
    void onOkClicked();
    void refuseAnswer(QLineEdit* edit, const QString& tip);

    std::unique_ptr<Ui::PasswordProtectionPage> ui;
    int m_mode = SetQuestions;
    QMap<int, QString> questionTable;
    QString m_strUserName;
    QString m_strPassword;
};

} // namespace commontoolsfw
