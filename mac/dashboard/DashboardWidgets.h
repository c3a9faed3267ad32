#pragma once

#include "CapsMeta.h"
#include "DashboardCore.h"
#include "MacThemeV2.h"
#include "PillV2.h"
#include "SturdyButton.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class CapsMeta;
class DashModule;
class QLabel;
class SectionHeaderV2;

namespace Dashboard {
const ThemeColor& toneColor(Tone tone);
}

// The header of a dashboard module: the shared section header whose go link shows only
// while the pointer is over the enclosing module card, and 11 points below it.
class ModuleHeader final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModuleHeader)

public:
    ModuleHeader(const QString& title, const QString& goLabel, std::function<void()> onOpen,
                 std::function<void()> onAdd, QWidget* parent = nullptr);
    ~ModuleHeader() override;

    // Follows that card's hover state.
    void attach(DashModule* card);
    SectionHeaderV2* header() const { return m_header; }

private:
    SectionHeaderV2* m_header;
};

// The shared row frame: hover plate, accent bar and the content sliding 4 points right.
class DashRowFrame : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashRowFrame)

public:
    DashRowFrame(int verticalInset, std::function<void()> action, QWidget* parent);
    ~DashRowFrame() override;
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    virtual void hoverChanged() {}

private:
    int m_inset;
    bool m_hovering = false;
};

// One row of a module's list: optional completion circle, title, optional pill and caption.
class DashRowV2 final : public DashRowFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashRowV2)

public:
    struct Fields
    {
        QString title;
        bool circle = false;
        bool done = false;
        std::optional<QString> pillText;
        PillStyle pillStyle = PillStyle::client;
        std::function<void()> pillAction;
        std::optional<QString> meta;
        Dashboard::Tone metaTone = Dashboard::Tone::text3;
        std::function<void()> onToggleDone;
        std::function<void()> action;
    };
    explicit DashRowV2(Fields fields, QWidget* parent = nullptr);
    ~DashRowV2() override;

    QAbstractButton* circleButton() const { return m_circle; }
    PillV2* pill() const { return m_pill; }
    QLabel* titleLabel() const { return m_title; }

protected:
    void hoverChanged() override;

private:
    void applyTitleColour();

    Fields m_fields;
    QAbstractButton* m_circle = nullptr;
    QLabel* m_title;
    PillV2* m_pill = nullptr;
};

// One headline figure of the top bar: the value and an upper-case label.
class KPIStatButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KPIStatButton)

public:
    KPIStatButton(const QString& value, const QString& label, Dashboard::Tone valueTone,
                  std::function<void()> action, QWidget* parent = nullptr);
    ~KPIStatButton() override;

    QString value() const { return m_value; }
    QString label() const { return m_label; }
    // Tighter letter spacing, for a window too narrow for the full bar.
    void setCompact(bool compact);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_value;
    QString m_label;
    QFont labelFont() const;

    Dashboard::Tone m_tone;
    bool m_hovering = false;
    bool m_compact = false;
};

// One client of the Clients card: name, status in its colour, the paid total.
class ClientPulseRow final : public DashRowFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientPulseRow)

public:
    ClientPulseRow(const Dashboard::ClientPulse& pulse, std::function<void()> action,
                   QWidget* parent = nullptr);
    ~ClientPulseRow() override;

    QLabel* statusLabel() const { return m_status; }

protected:
    void hoverChanged() override;

private:
    QLabel* m_name;
    QLabel* m_status;
};

// The business-health control: a glowing dot and "BUSINESS HEALTH".
class HealthButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HealthButton)

public:
    explicit HealthButton(QWidget* parent = nullptr);
    ~HealthButton() override;
    void setTone(Dashboard::Tone tone);
    Dashboard::Tone tone() const { return m_tone; }
    void setCompact(bool compact);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Dashboard::Tone m_tone = Dashboard::Tone::accent;
    bool m_compact = false;
};

// The two square window controls (appearance and settings): a symbol or glyph in a plate.
class SquareControl final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SquareControl)

public:
    explicit SquareControl(QWidget* parent = nullptr);
    ~SquareControl() override;
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

// A dot with a glow and a one-line text: the insight line and the listening line.
class GlowDotLine final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlowDotLine)

public:
    GlowDotLine(qreal dot, qreal glow, QWidget* parent = nullptr);
    ~GlowDotLine() override;
    void setLine(const QString& text, const ThemeColor& dotColor);
    QString text() const { return m_text; }
    void setTextVisible(bool visible);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_dot;
    qreal m_glow;
    QString m_text;
    ThemeColor m_color;
    bool m_visible = true;
};

// Module hint text for an empty card.
QLabel* emptyHint(const QString& text, QWidget* parent);
