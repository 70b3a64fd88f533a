#pragma once
// Labels that show an animation and can paint a short text over it (a percentage, say).
// CMovieLabel carries its own style sheet; CMovieLabelWidget takes its look from its parent.
#include <QLabel>

namespace camwise {

class CMovieLabel : public QLabel
{
public:
    explicit CMovieLabel(QWidget* parent = nullptr);
    ~CMovieLabel() override;

    void setPaintedText(const QString& text);
    QString paintedText() const { return m_strText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
};

class CMovieLabelWidget : public QLabel
{
public:
    explicit CMovieLabelWidget(QWidget* parent = nullptr);
    ~CMovieLabelWidget() override;

    void setPaintedText(const QString& text);
    QString paintedText() const { return m_strText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
};

// Paints text over a label's contents the way QLabel paints its own text.
void paintTextOverLabel(QLabel* label, const QString& text);

} // namespace camwise
