/*
 * The security-question page: three combo boxes each list the same fifteen translated questions,
 * and three line edits take the answers. setMode switches between choosing questions
 * (SetQuestions: boxes enabled, input reset) and answering stored ones (VerifyAnswers: boxes
 * disabled, with setQuestions selecting the stored ids). The OK button and Return both go through
 * onOkClicked, which runs checkInput and emits signalOk with (question id, answer) pairs; the back
 * button emits signalBack. Items are inserted in id order, so a box's index is the question id,
 * which answers, setQuestions and retranslate rely on.
 */
#include "PasswordProtectionPage.h"

#include <QIcon>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "LoginUtil.h"
#include "ui_PasswordProtectionPage.h"

namespace commontoolsfw {

namespace {

// Question id to translation key; the number at the front of a key is its id plus 1.
const char* const kQuestionKeys[] = {
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "1YouFathersFirstName"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "2YouMothersFirstName"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage",
                      "3YourFavoriteTeachersFirstNameInSeniorHighSchool"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage",
                      "4YourFavoriteTeachersFirstNameInJuniorHighSchool"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "5TheNameOfTheRoommateYouMostFamiliarWith"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "6WhoInfluencesYouMost"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "7YourFavoriteCelebritysFullName"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "8YourFavoriteAutomobileBrand"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "9YourFavoriteGame"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "10YourFavoriteBook"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "11YourFavoriteColor"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "12YourFavoriteMovie"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "13YourFavoriteFlower"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "14TheBrandOfYourFirstMobilePhone"),
    QT_TRANSLATE_NOOP("commontoolsfw::PasswordProtectionPage", "15TheDestinationOfYourFirstFlight"),
};

} // namespace

PasswordProtectionPage::PasswordProtectionPage(QWidget* parent)
    : QWidget(parent), ui(new Ui::PasswordProtectionPage)
{
    // The answers travel in signalOk; queued receivers and spies need the type by this name.
    qRegisterMetaType<basalt::ProtectAnswerList>("basalt::ProtectAnswerList");
    ui->setupUi(this);
    initUi();
    connect(ui->backBtn, &QPushButton::clicked, this, &PasswordProtectionPage::signalBack);
    connect(ui->okBtn, &QPushButton::clicked, this, &PasswordProtectionPage::onOkClicked);
    // Return in any answer or question box does what the button below them does.
    setReturnAction(this, [this] { onOkClicked(); });
    for (QLineEdit* edit : {ui->answer1LineEdit, ui->answer2LineEdit, ui->answer3LineEdit}) {
        clearRefusalOnEdit(edit);
    }
}

PasswordProtectionPage::~PasswordProtectionPage() = default;

void PasswordProtectionPage::initQuestions()
{
    questionTable.clear();
    // The count comes from the array, so a new key is a new question; ids start at 0, and the key
    // "1YouFathersFirstName" is id 0.
    for (int id = 0; id < int(sizeof(kQuestionKeys) / sizeof(kQuestionKeys[0])); ++id) {
        questionTable.insert(id, tr(kQuestionKeys[id]));
    }
}

void PasswordProtectionPage::initUi()
{
    initQuestions();
    // Without focus the back button can never be the focused button that Return clicks, so Return
    // on this page always means OK.
    ui->backBtn->setFocusPolicy(Qt::NoFocus);
    ui->backBtn->setIcon(QIcon(QStringLiteral(":/images/images/LoginPage/back.svg")));
    ui->backBtn->setIconSize(QSize(20, 20));
    ui->tipInfoIconLabel->setPixmap(
        QIcon(QStringLiteral(":/images/images/LoginPage/tip_info.svg")).pixmap(16, 16));
    QComboBox* boxes[] = {ui->question1Combox, ui->question2Combox, ui->question3Combox};
    for (QComboBox* box : boxes) {
        // Inserted in id order from 0, so item index and question id are the same number in every
        // box.
        for (int id = 0; id < questionTable.size(); ++id) {
            box->insertItem(id, questionTable.value(id));
        }
        // With a delegate of its own the style sheet reaches the drop-down items.
        box->setItemDelegate(new QStyledItemDelegate(this));
    }
    // Distinct defaults 0, 1 and 2, so boxes the user leaves alone pass the check that the
    // questions differ.
    for (int i = 0; i < 3; ++i) {
        boxes[i]->setCurrentIndex(i);
    }
    // retranslate also rebuilds the question table and applies the current mode again.
    retranslate();
    // The boxes take any length: a pasted answer past the store's limit is refused whole in
    // checkInput, never cut to fit unseen (a cut answer would never match again).
}

void PasswordProtectionPage::setMode(int mode)
{
    m_mode = mode;
    // Entering SetQuestions always clears the answers and selects questions 0, 1 and 2;
    // VerifyAnswers keeps what the boxes and edits hold.
    if (mode == SetQuestions) {
        resetInput();
        ui->titleLabel->setText(tr("Set Password Question"));
        ui->okBtn->setText(tr("Login"));
        ui->tipInfoLabel->setText(tr("PleaseSetTheSecurityProblem"));
    } else if (mode == VerifyAnswers) {
        ui->titleLabel->setText(tr("FrogotPassword"));
        ui->okBtn->setText(tr("OK"));
        ui->tipInfoLabel->setText(tr("PleaseAnswerTheSecurityQuestions"));
    }
    // Any mode but SetQuestions disables the boxes, so the user answers the questions shown and
    // cannot swap them.
    const bool choosing = mode == SetQuestions;
    for (QComboBox* box : {ui->question1Combox, ui->question2Combox, ui->question3Combox}) {
        box->setEnabled(choosing);
    }
}

void PasswordProtectionPage::resetInput()
{
    ui->question1Combox->setCurrentIndex(0);
    ui->question2Combox->setCurrentIndex(1);
    ui->question3Combox->setCurrentIndex(2);
    for (QLineEdit* edit : {ui->answer1LineEdit, ui->answer2LineEdit, ui->answer3LineEdit}) {
        edit->clear();
        setParamValid(edit, true);
    }
}

void PasswordProtectionPage::setQuestions(const QList<int>& ids)
{
    // Any list but exactly three ids leaves the current selection as it is.
    if (ids.size() != 3) {
        return;
    }
    ui->question1Combox->setCurrentIndex(ids[0]);
    ui->question2Combox->setCurrentIndex(ids[1]);
    ui->question3Combox->setCurrentIndex(ids[2]);
}

void PasswordProtectionPage::setAccount(const QString& userName, const QString& password)
{
    m_strUserName = userName;
    m_strPassword = password;
}

void PasswordProtectionPage::refuseAnswer(QLineEdit* edit, const QString& tip)
{
    edit->setFocus();
    markRefused(this, edit);
    showWidgetTip(edit, tip);
}

void PasswordProtectionPage::showWrongAnswer(int index)
{
    QLineEdit* edits[] = {ui->answer1LineEdit, ui->answer2LineEdit, ui->answer3LineEdit};
    // An index outside 0 to 2 shows nothing.
    if (index < 0 || index > 2) {
        return;
    }
    refuseAnswer(edits[index], tr("WrongAnswerToSecurityQuestion"));
}

void PasswordProtectionPage::showError(const QString& text)
{
    // The tip stands beside the OK button and marks no answer field.
    showWidgetTip(ui->okBtn, text);
}

basalt::ProtectAnswerList PasswordProtectionPage::answers() const
{
    // Each answer goes as typed, spaces included; only the emptiness check in checkInput trims.
    return {{ui->question1Combox->currentIndex(), ui->answer1LineEdit->text()},
            {ui->question2Combox->currentIndex(), ui->answer2LineEdit->text()},
            {ui->question3Combox->currentIndex(), ui->answer3LineEdit->text()}};
}

bool PasswordProtectionPage::checkInput()
{
    QLineEdit* edits[] = {ui->answer1LineEdit, ui->answer2LineEdit, ui->answer3LineEdit};
    for (QLineEdit* edit : edits) {
        setParamValid(edit, true);
    }
    // Duplicates can only be chosen in SetQuestions. Example: questions 4, 7, 4 pass the first
    // test and fail the second, so the third answer is refused.
    if (m_mode == SetQuestions) {
        const int i1 = ui->question1Combox->currentIndex();
        const int i2 = ui->question2Combox->currentIndex();
        const int i3 = ui->question3Combox->currentIndex();
        if (i2 == i1) {
            refuseAnswer(ui->answer2LineEdit, tr("TheSecurityQuestionsCannotBeSame"));
            return false;
        }
        if (i3 == i1 || i3 == i2) {
            refuseAnswer(ui->answer3LineEdit, tr("TheSecurityQuestionsCannotBeSame"));
            return false;
        }
    }
    // Edits are checked in order and the first failure stops the check: "   " counts as empty,
    // while the length limit counts the untrimmed text.
    for (QLineEdit* edit : edits) {
        if (edit->text().trimmed().isEmpty()) {
            refuseAnswer(edit, tr("AnswerCannotBeEmpty"));
            return false;
        }
        if (edit->text().size() > basalt::UserManager::kMaxAnswerLength) {
            refuseAnswer(edit, tr("AnswerLengthRule"));
            return false;
        }
    }
    for (QLineEdit* edit : edits) {
        setParamValid(edit, true);
    }
    return true;
}

void PasswordProtectionPage::onOkClicked()
{
    // On a refusal nothing is emitted; the tip at the refused edit explains why.
    if (checkInput()) {
        emit signalOk(answers());
    }
}

void PasswordProtectionPage::retranslate()
{
    ui->retranslateUi(this);
    for (QLineEdit* edit : {ui->answer1LineEdit, ui->answer2LineEdit, ui->answer3LineEdit}) {
        edit->setPlaceholderText(tr("YourAnswer"));
    }
    // Rebuilt in the new language; setMode then restores the title, button and tip texts that
    // retranslateUi reset, and in SetQuestions mode it also clears the answers and selects
    // questions 0, 1 and 2.
    initQuestions();
    setMode(m_mode);
    for (QComboBox* box : {ui->question1Combox, ui->question2Combox, ui->question3Combox}) {
        auto* model = qobject_cast<QStandardItemModel*>(box->model());
        for (auto it = questionTable.cbegin(); it != questionTable.cend(); ++it) {
            // setItemText takes the key as the item index, which holds because indexes equal ids;
            // the tooltip carries the whole question text, only where the box's model is a
            // QStandardItemModel.
            box->setItemText(it.key(), it.value());
            if (model && model->item(it.key(), 0)) {
                model->item(it.key(), 0)->setToolTip(it.value());
            }
        }
    }
}

} // namespace commontoolsfw
