#pragma once
// The label of all plug-in forms. Its text is strText followed by strPunctuation (a colon, say), so
// that the punctuation stays out of the translated key; strText alone is the tool tip, which shows
// what a narrow column elides. Presses, double-clicks, entering and leaving come out as signals.
#include <QColor>
#include <QLabel>

namespace camwise {

class CLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString strText READ strText WRITE setStrText)
    Q_PROPERTY(QString strPunctuation READ strPunctuation WRITE setStrPunctuation)
public:
    explicit CLabel(QWidget* parent = nullptr);
    // Starts with the text but without a tool tip.
    CLabel(const QString& text, QWidget* parent = nullptr);
    ~CLabel() override;

    void setStrText(const QString& text);
    void setStrPunctuation(const QString& punctuation);
    QString strText() const { return m_strText; }
    QString strPunctuation() const { return m_strPunctuation; }

    // A background in the colour, framed in its inverse.
    void SetBackgroundColor(QColor color);

    // The style sheet of a swatch: background rgb(r,g,b) with a 1 px border in the inverse colour.
    static QString colorStyleSheet(int red, int green, int blue);

signals:
    void SignalDoubleClicked();
    void SignalMouseClicked();
    void SignalMouseEnter();
    void SignalMouseLeave();

protected:
    bool event(QEvent* e) override;
    // A one-line plain text whose ink does not fit the label ends in an ellipsis instead of a cut glyph.
    void paintEvent(QPaintEvent* e) override;

private:
    void UpdateColorStyle();
    void updateShownText();

    QString m_strText;
    QString m_strPunctuation;
    int m_iRed = 0;
    int m_iGreen = 0;
    int m_iBlue = 0;
};

} // namespace camwise
