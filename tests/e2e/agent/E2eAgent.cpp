/*
 * Runs inside the program under test as an object made by the generic plug-in E2eAgentPlugin. Each
 * "<id> <command> args" line read from standard input is queued on the event loop and answered on
 * standard output as "E2E <id> <answer>", after a "ready" greeting under id 0. Commands find
 * widgets by class name and object name among the top-level windows. They press buttons with
 * QTest, read texts and page indexes, or grab the screen pixels of preview tiles. Commands that
 * must wait, for a modal dialog or a first frame, poll themselves with single-shot timers and
 * reply later under their id.
 */
#include "E2eAgent.h"
#include "E2eAgentExit.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QGenericPlugin>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>

namespace {

// The first visible window, in topLevelWidgets order, whose meta-object class name matches.
// Namespaced class names must be given in full.
QWidget* visibleTopLevel(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className)) {
            return w;
        }
    }
    return nullptr;
}

// A null parent gives null, so callers can pass a window that was not found.
template <typename T> T* named(QObject* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

E2eAgent::E2eAgent(QObject* parent) : QObject(parent)
{
    // The notifier delivers standard input through the event loop, so waiting for commands never
    // blocks the GUI thread.
    m_pInput = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_pInput, &QSocketNotifier::activated, this, &E2eAgent::onInput);
    e2eagent::keepGlDriversToExit();
    reply("0", "ready");
}

void E2eAgent::onInput()
{
    char buffer[4096];
    // A read may return part of a line or several lines. Bytes collect in m_pending and only
    // complete lines are taken. A read of zero or less means end of input or an error, and the
    // notifier is switched off so it stops firing.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n <= 0) {
        m_pInput->setEnabled(false); // the test has gone
        return;
    }
    m_pending.append(buffer, int(n));
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        // Runs of spaces give no empty words. A line without both an id and a command is dropped
        // with no reply.
        const QStringList words = QString::fromUtf8(m_pending.left(end)).split(' ', Qt::SkipEmptyParts);
        m_pending.remove(0, end + 1);
        if (words.size() < 2) {
            continue;
        }
        // Answered from the event loop, so that a command opening a modal loop does not hold the
        // commands behind it.
        const QString id = words.at(0);
        const QStringList rest = words.mid(1);
        QTimer::singleShot(0, this, [this, id, rest] { run(id, rest); });
    }
}

void E2eAgent::reply(const QString& id, const QString& answer)
{
    // Flushing at once puts each answer on the pipe right away; without it, output to a pipe would
    // sit in stdio's buffer.
    std::fprintf(stdout, "E2E %s %s\n", qPrintable(id), answer.toUtf8().constData());
    std::fflush(stdout);
}

// A known command given the wrong number of words falls through to "unknown-command". Commands
// that start long work reply "started" before doing it. firstframe, answer, confirm and rest reply
// on their own later.
void E2eAgent::run(const QString& id, const QStringList& words)
{
    const QString command = words.at(0);
    QString answer = "unknown-command";
    if (command == "windows") {
        answer = windows();
    } else if (command == "signin-page") {
        answer = signInPage();
    } else if (command == "register" && words.size() == 3) {
        // Replies first: the login that follows runs the dialog's own event loops.
        reply(id, "started");
        registerAccount(words.at(1), words.at(2));
        return;
    } else if (command == "camera" && words.size() >= 2) {
        // A camera name may contain spaces, so the words after the command are joined back
        // together.
        const QString name = QStringList(words.mid(1)).join(' ');
        reply(id, "started");
        chooseCamera(name);
        return;
    } else if (command == "tiles") {
        answer = tiles();
    } else if (command == "grab" && words.size() == 2) {
        answer = grabTile(words.at(1).toInt());
    } else if ((command == "snap" || command == "record") && words.size() == 2) {
        answer = pressTileButton(words.at(1).toInt(), command == "snap" ? "snapBtn" : "recordBtn");
    } else if (command == "clock" && words.size() == 2) {
        answer = clock(words.at(1).toInt());
    } else if (command == "recording" && words.size() == 2) {
        answer = recording(words.at(1).toInt());
    } else if (command == "tips") {
        answer = tips();
    } else if (command == "source" && words.size() == 2) {
        // A word that is not a number turns into 0 here, so it presses a button named source0Btn.
        answer = pressNamed(QString("source%1Btn").arg(words.at(1).toInt()));
    } else if (command == "split" && words.size() == 2) {
        // A split button of the bar under the preview area: "allBtn" shows all four tiles.
        answer = pressNamed(words.at(1));
    } else if (command == "login" && words.size() == 4) {
        reply(id, "started");
        logIn(words.at(1), words.at(2), words.at(3) == "auto");
        return;
    } else if (command == "firstframe" && words.size() >= 2) {
        m_frameId = id;
        m_frameCamera = QStringList(words.mid(1)).join(' ');
        timeFirstFrame();
        return;
    } else if (command == "memory") {
        answer = memory();
    } else if (command == "answer" && words.size() == 2) {
        // 200 tries of 50 ms each give the dialog about 10 seconds to appear.
        answerQuestion(id, words.at(1).toInt(), 200);
        return;
    } else if (command == "modal") {
        answer = modalText();
    } else if (command == "confirm") {
        confirmQuestion(id, 200);
        return;
    } else if (command == "press" && words.size() == 2) {
        answer = pressAnywhere(words.at(1));
    } else if (command == "current" && words.size() == 2) {
        answer = currentPage(words.at(1));
    } else if (command == "hover" && words.size() == 2) {
        answer = hoverTile(words.at(1).toInt());
    } else if (command == "point" && words.size() == 2) {
        answer = pointAt(words.at(1));
    } else if (command == "point-bar" && words.size() == 3) {
        answer = pointAtBarButton(words.at(1).toInt(), words.at(2));
    } else if (command == "bar" && words.size() == 2) {
        answer = barState(words.at(1).toInt());
    } else if (command == "rest" && words.size() == 3) {
        restOnBar(id, words.at(1).toInt(), words.at(2).toInt());
        return;
    } else if (command == "leak") {
        e2eagent::leakABlock();
        answer = "leaked";
    } else if (command == "quit") {
        reply(id, "bye");
        // quit is queued so that "bye" is written before the event loop ends.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    reply(id, answer);
}

void E2eAgent::answerQuestion(const QString& id, int result, int triesLeft)
{
    // A modal window that is not a QDialog counts as no question. The answer goes out before
    // done(), since done() may end the dialog's own loop.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
        // The question may still be on its way up.
        if (triesLeft <= 0) {
            reply(id, "no-question");
            return;
        }
        QTimer::singleShot(50, this,
                           [this, id, result, triesLeft] { answerQuestion(id, result, triesLeft - 1); });
        return;
    }
    reply(id, "answered");
    dialog->done(result);
}

QString E2eAgent::modalText() const
{
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) {
        return "none";
    }
    auto* text = dialog->findChild<QLabel*>("quilletTipText");
    // A dialog with no quilletTipText label is identified by its class name instead.
    return text ? text->text().simplified() : QString::fromLatin1(dialog->metaObject()->className());
}

void E2eAgent::confirmQuestion(const QString& id, int triesLeft)
{
    QWidget* dialog = QApplication::activeModalWidget();
    QPushButton* confirm = nullptr;
    // If several visible, enabled default buttons exist, the last one found is pressed.
    for (QPushButton* button : dialog ? dialog->findChildren<QPushButton*>() : QList<QPushButton*>()) {
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            confirm = button;
        }
    }
    if (!confirm) {
        if (triesLeft <= 0) {
            reply(id, "no-question");
            return;
        }
        QTimer::singleShot(50, this, [this, id, triesLeft] { confirmQuestion(id, triesLeft - 1); });
        return;
    }
    // Answered first: the press may end the program.
    reply(id, "pressed");
    QTest::mouseClick(confirm, Qt::LeftButton);
}

QString E2eAgent::pressAnywhere(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        // The first visible button with that name decides the answer. If it is disabled, the
        // answer is "disabled" and no other window is searched.
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>(name)) {
            if (!button->isVisible()) {
                continue;
            }
            if (!button->isEnabled()) {
                return "disabled";
            }
            QTest::mouseClick(button, Qt::LeftButton);
            return "pressed";
        }
    }
    return "no-button";
}

QString E2eAgent::currentPage(const QString& stackName) const
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* stack = top->isVisible() ? top->findChild<QStackedWidget*>(stackName) : nullptr;
        if (stack && stack->currentWidget()) {
            return stack->currentWidget()->objectName();
        }
    }
    return "none";
}

QString E2eAgent::pressNamed(const QString& name)
{
    // Only the main page window is searched for the button.
    QWidget* page = visibleTopLevel("commontoolsfw::CommonToolsMainPage");
    auto* button = page ? page->findChild<QPushButton*>(name) : nullptr;
    if (!button) {
        return "no-button";
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return "pressed";
}

QString E2eAgent::logIn(const QString& name, const QString& password, bool autoLogin)
{
    QWidget* dialog = visibleTopLevel("commontoolsfw::LoginMainPage");
    QWidget* page = dialog ? dialog->findChild<QWidget*>("LoginPage") : nullptr;
    if (!page) {
        return "no-dialog";
    }
    named<QLineEdit>(page, "userNameLineEdit")->setText(name);
    named<QLineEdit>(page, "passwordLineEdit")->setText(password);
    named<QCheckBox>(page, "autoLoginCheckBox")->setChecked(autoLogin);
    QTest::mouseClick(named<QPushButton>(page, "loginBtn"), Qt::LeftButton);
    return "done";
}

qint64 E2eAgent::sinceStart()
{
    // The benchmark script passes the moment it started the program, in ms since the epoch.
    bool ok = false;
    // A missing BENCH_T0, or one that is not a number, makes every time -1.
    const qint64 start = qEnvironmentVariable("BENCH_T0").toLongLong(&ok);
    return ok ? QDateTime::currentMSecsSinceEpoch() - start : -1;
}

// Called every 10 ms. While m_frameChosen is negative it records when the main page first shows,
// then when the camera is chosen. After that it waits until tile 1 has more than 20 colours and
// replies with shown, chosen, frame and slept. There is no limit here; the test's wait for the
// answer bounds it.
void E2eAgent::timeFirstFrame()
{
    if (m_frameChosen < 0) {
        if (m_frameShown < 0 && visibleTopLevel("commontoolsfw::CommonToolsMainPage")) {
            m_frameShown = sinceStart();
        }
        if (m_frameShown >= 0 && chooseCamera(m_frameCamera) == "chosen") {
            m_frameChosen = sinceStart();
        }
    } else if (field(grabTile(1), "colours") > 20) {
        // Fixed waits of the system up to here, when the sleep counter is loaded into the program.
        using Total = long long (*)();
        // dlsym with RTLD_DEFAULT searches every loaded object. When no counter is loaded, slept
        // is -1.
        const auto total = reinterpret_cast<Total>(dlsym(RTLD_DEFAULT, "bench_sleep_total_ms"));
        reply(m_frameId, QString("shown=%1 chosen=%2 frame=%3 slept=%4")
                             .arg(m_frameShown)
                             .arg(m_frameChosen)
                             .arg(sinceStart())
                             .arg(total ? total() : -1));
        return;
    }
    QTimer::singleShot(10, this, [this] { timeFirstFrame(); });
}

QString E2eAgent::memory() const
{
    // Peak resident set of the process so far.
    QFile status("/proc/self/status");
    // For a line such as "VmHWM:   12345 kB" the answer is "12345 kB".
    if (!status.open(QIODevice::ReadOnly)) {
        return "unknown";
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return QString::fromLatin1(line.mid(6).simplified());
        }
    }
    return "unknown";
}

// A missing key gives -1; a value that is not a number gives 0.
int E2eAgent::field(const QString& answer, const QString& name)
{
    for (const QString& part : answer.split(' ')) {
        if (part.startsWith(name + "=")) {
            return part.mid(name.size() + 1).toInt();
        }
    }
    return -1;
}

QString E2eAgent::windows() const
{
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            names << QString::fromLatin1(w->metaObject()->className());
        }
    }
    // Sorting makes the answer independent of the order in which the windows were made.
    names.sort();
    return names.isEmpty() ? "none" : names.join(',');
}

QString E2eAgent::signInPage() const
{
    QWidget* dialog = visibleTopLevel("commontoolsfw::LoginMainPage");
    // "none" when the login dialog is not visible, since named() then gets a null parent.
    auto* stack = named<QStackedWidget>(dialog, "stackedWidget");
    return stack ? QString::number(stack->currentIndex()) : "none";
}

QString E2eAgent::registerAccount(const QString& name, const QString& password)
{
    QWidget* dialog = visibleTopLevel("commontoolsfw::LoginMainPage");
    QWidget* page = dialog ? dialog->findChild<QWidget*>("RegisteredLocalAccountPage") : nullptr;
    QWidget* questions = dialog ? dialog->findChild<QWidget*>("PasswordProtectionPage") : nullptr;
    if (!page || !questions) {
        return "no-dialog";
    }
    named<QLineEdit>(page, "userNameLineEdit")->setText(name);
    named<QLineEdit>(page, "passwordLineEdit")->setText(password);
    named<QLineEdit>(page, "confirmPasswordLineEdit")->setText(password);
    QTest::mouseClick(named<QPushButton>(page, "nextStepBtn"), Qt::LeftButton);

    // Three different questions, each with its answer.
    for (int i = 1; i <= 3; ++i) {
        auto* box = named<QComboBox>(questions, qPrintable(QString("question%1Combox").arg(i)));
        // Combo i takes entry i - 1, capped at the last entry. With only two entries, the third
        // combo gets index 1.
        box->setCurrentIndex(std::min(i - 1, box->count() - 1));
        named<QLineEdit>(questions, qPrintable(QString("answer%1LineEdit").arg(i)))
            ->setText(QString("answer number %1").arg(i));
    }
    // Signs the account up and logs in through the login page; the dialog accepts itself.
    QTest::mouseClick(named<QPushButton>(questions, "okBtn"), Qt::LeftButton);
    return "done";
}

QString E2eAgent::chooseCamera(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Windows are not checked for visibility here. The first window with a camCombox decides:
        // if none of its entries contains the name, the answer is "no-camera" without searching
        // further. MatchContains lets part of a name select the first matching entry.
        auto* list = top->findChild<QComboBox*>("camCombox");
        if (!list) {
            continue;
        }
        const int index = list->findText(name, Qt::MatchContains);
        if (index < 0) {
            return "no-camera";
        }
        list->setCurrentIndex(index);
        return "chosen";
    }
    return "no-list";
}

QList<QWidget*> E2eAgent::orderedTiles() const
{
    QList<QWidget*> tiles;
    QWidget* page = visibleTopLevel("commontoolsfw::CommonToolsMainPage");
    if (!page) {
        return tiles;
    }
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (w->inherits("camwise::CPreviewFrame") && w->isVisible()) {
            tiles << w;
        }
    }
    // Window 1 top left, then along the rows.
    std::sort(tiles.begin(), tiles.end(), [](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapToGlobal(QPoint(0, 0));
        const QPoint pb = b->mapToGlobal(QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return tiles;
}

QString E2eAgent::tiles() const
{
    QStringList rects;
    for (QWidget* tile : orderedTiles()) {
        const QPoint at = tile->mapToGlobal(QPoint(0, 0));
        rects << QString("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(tile->width()).arg(tile->height());
    }
    // For example, "2 0,0,640,480;640,0,640,480" for two tiles side by side, or "0" with none.
    return QString::number(rects.size()) + (rects.isEmpty() ? QString() : " " + rects.join(';'));
}

QString E2eAgent::grabTile(int window) const
{
    const QList<QWidget*> tiles = orderedTiles();
    if (window < 1 || window > tiles.size()) {
        return "no-tile";
    }
    QWidget* tile = tiles.at(window - 1);
    const QPoint at = tile->mapToGlobal(QPoint(0, 0));
    // What the X server shows there, not what the widget would paint.
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, at.x(), at.y(), tile->width(), tile->height())
                             .toImage();
    if (image.isNull()) {
        return "no-image";
    }
    QSet<QRgb> colours;
    qint64 sum = 0;
    // A coarse grid is enough to tell a picture from a flat background.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QRgb p = image.pixel(x, y);
            colours.insert(p & 0xF0F0F0);
            sum += qGray(p);
        }
    }
    // This counts the sampled pixels, rounding up: a 640 by 480 tile gives 120 × 160 = 19200. It
    // is zero only for an empty image.
    const qint64 samples = qint64((image.height() + 3) / 4) * ((image.width() + 3) / 4);
    return QString("colours=%1 checksum=%2 grey=%3")
        .arg(colours.size())
        .arg(qHash(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()))))
        .arg(samples ? sum / samples : 0);
}

QString E2eAgent::pressTileButton(int window, const QString& button)
{
    const QList<QWidget*> tiles = orderedTiles();
    if (window < 1 || window > tiles.size()) {
        return "no-tile";
    }
    QWidget* tile = tiles.at(window - 1);
    // The tile shows its bars when the pointer enters it.
    QEvent enter(QEvent::Enter);
    // sendEvent delivers Enter synchronously, so the bars are up before the search that follows.
    QApplication::sendEvent(tile, &enter);
    // The bottom bar floats as a window of its own over the lower middle of the tile.
    const QRect area(tile->mapToGlobal(QPoint(0, 0)), tile->size());
    // The bar belongs to the tile whose global rectangle it overlaps.
    for (QWidget* bar : QApplication::topLevelWidgets()) {
        if (bar->isVisible() && bar->inherits("camwise::PreviewWinBottom") &&
            area.intersects(bar->geometry())) {
            auto* press = bar->findChild<QPushButton*>(button);
            if (press && press->isVisible()) {
                QTest::mouseClick(press, Qt::LeftButton);
                return "pressed";
            }
        }
    }
    return "no-button";
}

QString E2eAgent::clock(int window) const
{
    const QList<QWidget*> tiles = orderedTiles();
    if (window < 1 || window > tiles.size()) {
        return "no-tile";
    }
    const QRect area(tiles.at(window - 1)->mapToGlobal(QPoint(0, 0)), tiles.at(window - 1)->size());
    for (QWidget* bar : QApplication::topLevelWidgets()) {
        // Unlike pressTileButton, this does not require the bar itself to be visible, only the
        // label.
        if (bar->inherits("camwise::PreviewWinBottom") && area.intersects(bar->geometry())) {
            auto* label = bar->findChild<QLabel*>("timeLabel");
            if (label && label->isVisible()) {
                return label->text();
            }
        }
    }
    return "-";
}

QString E2eAgent::recording(int window) const
{
    const QList<QWidget*> tiles = orderedTiles();
    if (window < 1 || window > tiles.size()) {
        return "no-tile";
    }
    const QRect area(tiles.at(window - 1)->mapToGlobal(QPoint(0, 0)), tiles.at(window - 1)->size());
    for (QWidget* bar : QApplication::topLevelWidgets()) {
        if (bar->inherits("camwise::PreviewWinBottom") && area.intersects(bar->geometry())) {
            auto* button = bar->findChild<QPushButton*>("recordBtn");
            // Answers for the first overlapping bar, even when it has no recordBtn, in which case
            // checked is 0.
            return QString("checked=%1 clock=%2")
                .arg(button && button->isChecked() ? 1 : 0)
                .arg(clock(window));
        }
    }
    return "no-bar";
}

QString E2eAgent::tips() const
{
    QStringList shown;
    // Every widget is searched, not just windows, so message tips placed anywhere are found. Each
    // one is reported as "link=0|1 <text>".
    for (QWidget* tip : QApplication::allWidgets()) {
        if (!tip->inherits("camwise::MessageTip") || !tip->isVisible()) {
            continue;
        }
        auto* text = tip->findChild<QLabel*>("messageLabel");
        auto* link = tip->findChild<QPushButton*>("m_pOpenBtn");
        shown << QString("link=%1 %2")
                     .arg(link && link->isVisible() ? 1 : 0)
                     .arg(text ? text->text() : QString());
    }
    return shown.isEmpty() ? "none" : shown.join(" | ");
}

class E2eAgentPlugin : public QGenericPlugin
{
    Q_OBJECT
    // QGenericPluginFactoryInterface_iid, written out: CI's moc reads no Qt header (cmake/vistro-moc.sh.in).
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QGenericPluginFactoryInterface" FILE "agent.json")
public:
    // Parentless: the application deletes the objects of its generic plug-ins itself.
    QObject* create(const QString& key, const QString& /*arguments*/) override
    {
        // The key is compared without regard to case. Any other key returns null, so no agent is
        // made.
        return key.compare("vistroe2eagent", Qt::CaseInsensitive) == 0 ? new E2eAgent : nullptr;
    }
};

#include "E2eAgent.moc"
