/*
 * Keeps the current skin, its two colour tables and the skin style sheet. The style sheet is read
 * from a resource, and each @name@ mark in it is replaced by FillMarks with that skin's colour.
 * ApplySkin records the skin, installs the placeholder-colour filter once, sets the filled sheet
 * on the application and repaints every widget. SkinColor reads the current skin's table, so code
 * that paints for itself follows the same colours.
 */
#include "quillet/QuilletSkin.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "quillet/QuilletUtil.h"

namespace quillet {

namespace {

int g_skin = SkinWhiteRed;

using Colours = QHash<QString, QString>;

const Colours& blackRed()
{
    static const Colours c{
        {"skinName", "black"},        {"window", "#1f2024"},         {"panel", "#26272c"},
        {"raised", "#2e3036"},        {"titleBg", "#18191c"},        {"border", "#3c3e45"},
        {"borderHover", "#565962"},   {"text", "#e8e8ea"},           {"secondaryText", "#a3a5ab"},
        {"disabledText", "#62646b"},  {"accent", "#e0303a"},         {"accentHover", "#f04a53"},
        {"accentPressed", "#c0262f"}, {"disabledAccent", "#6e2a2f"}, {"inputBg", "#1b1c20"},
        {"hoverBg", "#383a41"},       {"pressedBg", "#44464e"},      {"selectedBg", "#3a2528"},
        {"groove", "#3c3e45"},        {"scrollHandle", "#4a4c54"},   {"error", "#FA3239"},
        {"success", "#2fbf77"},       {"shadow", "#000000"},         {"placeholderText", "#80838b"},
    };
    return c;
}

const Colours& whiteRed()
{
    static const Colours c{
        {"skinName", "white"},        {"window", "#ffffff"},         {"panel", "#f5f6f7"},
        {"raised", "#ffffff"},        {"titleBg", "#ffffff"},        {"border", "#dcdee2"},
        {"borderHover", "#b8bbc1"},   {"text", "#1f2329"},           {"secondaryText", "#646a73"},
        {"disabledText", "#b4b7bd"},  {"accent", "#e0303a"},         {"accentHover", "#ea4c55"},
        {"accentPressed", "#c2232c"}, {"disabledAccent", "#f2a9ad"}, {"inputBg", "#ffffff"},
        {"hoverBg", "#f2f3f5"},       {"pressedBg", "#e6e8eb"},      {"selectedBg", "#fdecec"},
        {"groove", "#e4e6e9"},        {"scrollHandle", "#c9ccd1"},   {"error", "#FA3239"},
        {"success", "#27b06e"},       {"shadow", "#000000"},         {"placeholderText", "#8f959e"},
    };
    return c;
}

const Colours& coloursOf(int skin)
{
    // Any value other than SkinBlackRed selects the white table.
    return skin == SkinBlackRed ? blackRed() : whiteRed();
}

QString baseSheet()
{
    QFile file(QStringLiteral(":/Quillet/skin.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable resource gives an empty sheet, and no skin styling is applied.
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Style sheets of Qt 5 paint a line edit's placeholder in the full text colour, so an empty edit
// looks filled in. Whenever the style sheet has set a line edit's palette (while polishing it and
// on every skin change) this gives the placeholder the skin's own, lighter colour. The widget's
// own Polish handler runs after an application filter sees the event, so the filter waits for the
// palette change that the style sheet's polish sends.
class PlaceholderColour : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::PaletteChange || type == QEvent::StyleChange) {
            if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
                apply(edit);
            }
        }
        // Returning false lets every event continue to its target.
        return false;
    }

    static void apply(QLineEdit* edit)
    {
        const QColor normal = SkinColor(QStringLiteral("placeholderText"));
        const QColor disabled = SkinColor(QStringLiteral("disabledText"));
        QPalette pal = edit->palette();
        // setPalette sends a PaletteChange that this filter sees again. Returning once the colours
        // already match ends that loop.
        if (pal.color(QPalette::Active, QPalette::PlaceholderText) == normal &&
            pal.color(QPalette::Inactive, QPalette::PlaceholderText) == normal &&
            pal.color(QPalette::Disabled, QPalette::PlaceholderText) == disabled) {
            return;
        }
        pal.setColor(QPalette::Active, QPalette::PlaceholderText, normal);
        pal.setColor(QPalette::Inactive, QPalette::PlaceholderText, normal);
        pal.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabled);
        edit->setPalette(pal);
    }
};

void watchPlaceholders()
{
    // The guarded pointer reads null if the filter object is destroyed, so a new one would be
    // created and installed.
    static QPointer<PlaceholderColour> filter;
    if (!filter) {
        filter = new PlaceholderColour(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

namespace detail {
QString FillMarks(const QString& sheet, int skin)
{
    const Colours& colours = coloursOf(skin);
    QString out;
    out.reserve(sheet.size());
    int i = 0;
    while (i < sheet.size()) {
        const int at = sheet.indexOf(QLatin1Char('@'), i);
        if (at < 0) {
            out += sheet.midRef(i);
            break;
        }
        const int end = sheet.indexOf(QLatin1Char('@'), at + 1);
        if (end < 0) {
            // A lone '@' with no partner is copied through together with the rest of the sheet.
            out += sheet.midRef(i);
            break;
        }
        const QString name = sheet.mid(at + 1, end - at - 1);
        auto it = colours.constFind(name);
        if (it != colours.constEnd()) {
            out += sheet.midRef(i, at - i);
            out += it.value();
            i = end + 1;
        } else {
            // not a mark: keep the '@' and go on after it
            out += sheet.midRef(i, at - i + 1);
            i = at + 1;
        }
    }
    return out;
}
} // namespace detail

QString SkinStyleSheet(int skin)
{
    return detail::FillMarks(baseSheet(), skin == SkinBlackRed ? SkinBlackRed : SkinWhiteRed);
}

void ApplySkin(int skin)
{
    // The skin is normalised to one of the two known values, as in SkinStyleSheet.
    g_skin = skin == SkinBlackRed ? SkinBlackRed : SkinWhiteRed;
    if (qApp) {
        // The filter deals with line edits, so it is installed only when the application has
        // widgets.
        if (qobject_cast<QApplication*>(qApp)) {
            watchPlaceholders();
        }
        qApp->setStyleSheet(SkinStyleSheet(g_skin));
        for (QWidget* w : QApplication::allWidgets()) {
            // Widgets that paint with SkinColor do not get a style-sheet repolish, so they are
            // asked to repaint.
            w->update();
        }
    }
}

int CurrentSkin()
{
    return g_skin;
}

QColor SkinColor(const QString& mark)
{
    const Colours& colours = coloursOf(g_skin);
    auto it = colours.constFind(mark);
    if (it == colours.constEnd()) {
        // An unknown mark gives an invalid QColor.
        return QColor();
    }
    return QColor(it.value());
}

} // namespace quillet
