#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QLabel>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// A filled, rounded plate behind other widgets, with an optional hairline edge (all round,
// or only along the top).
class HMRCPanel : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HMRCPanel)

public:
    enum class Edge
    {
        none,
        around,
        top,
    };

    HMRCPanel(ThemeColor fill, qreal radius, Edge edge, QWidget* parent = nullptr);
    ~HMRCPanel() override;

    // The connect row's and the cards' plate: ink at 3 %, 12-point corners, hairline edge.
    static HMRCPanel* card(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_fill;
    qreal m_radius;
    Edge m_edge;
};

// A hairline across its width.
class HMRCRule final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HMRCRule)

public:
    explicit HMRCRule(QWidget* parent = nullptr);
    ~HMRCRule() override;
    QSize sizeHint() const override { return {10, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain button drawn as text, optionally after a symbol and optionally underlined.
class HMRCTextButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HMRCTextButton)

public:
    struct Look
    {
        qreal points = 11;
        QFont::Weight weight = QFont::Normal;
        ThemeColor color;
        QString symbol;
        qreal symbolPoints = 11;
        bool underline = false;
        int symbolGap = 6;
    };

    HMRCTextButton(const QString& text, Look look, QWidget* parent = nullptr);
    ~HMRCTextButton() override;

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_look.symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    Look m_look;
};

// A wrapping label whose height follows the width it really gets: a layout may offer more
// than its maximum width, and the lines must be counted at the narrower one.
class HMRCWrapLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HMRCWrapLabel)

public:
    explicit HMRCWrapLabel(QWidget* parent = nullptr);
    ~HMRCWrapLabel() override;
    int heightForWidth(int width) const override;
};

namespace HMRCWidgets {

inline QString text(QStringView view)
{
    return view.toString();
}

// A plain-text label in a token colour; wrapping labels grow to all their lines.
QLabel* label(const QString& text, qreal points, QFont::Weight weight, const ThemeColor& color,
              const QString& name, QWidget* parent);
// The same, wrapping over as many lines as it needs, at most maxWidth wide.
QLabel* wrapping(const QString& text, qreal points, const ThemeColor& color, const QString& name,
                 int maxWidth, QWidget* parent);
void makeSelectable(QLabel* label);
// Shown with the text while there is one, hidden (taking no space) while there is none.
void showText(QLabel* label, const std::optional<QString>& value);
// Fills `owner` with the card plate and gives the column inside it.
QVBoxLayout* cardColumn(QWidget* owner);
// "yyyy-MM-dd" in the user's locale with `format`; other text as it is.
QString dayText(const QString& value, const QString& format);
// Runs an operation of the connection to its end; the view learns the outcome from the
// connection's fields.
void start(QCoro::Task<>&& task);

} // namespace HMRCWidgets
