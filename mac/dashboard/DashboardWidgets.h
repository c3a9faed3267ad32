#pragma once

#include "dashboard/DashboardCore.h"
#include "ui/CapsMeta.h"
#include "ui/MacThemeV2.h"
#include "ui/PillV2.h"
#include "ui/SturdyButton.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QWidget>

#include <functional>
#include <optional>

class CapsMeta;
class DashModule;
class QLabel;
class QVariantAnimation;
class SectionHeaderV2;

namespace Dashboard {
const ThemeColor& toneColor(Tone tone);
// The tone of a text: the green and red take their deeper text shades.
const ThemeColor& toneTextColor(Tone tone);
} // namespace Dashboard

// A value from 0 to 1 eased toward a target over a set time, each step handed to apply;
// with animations off it jumps to the target at once. Owned by the widget it moves.
class DashMotion final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashMotion)

public:
    DashMotion(int milliseconds, QEasingCurve::Type curve, std::function<void(qreal)> apply,
               QObject* parent);
    ~DashMotion() override;

    void animateTo(qreal target);
    // The same with its own time and curve for this change (a fade in that eases in).
    void animateTo(qreal target, int milliseconds, QEasingCurve::Type curve);
    // Without motion: the first state of a view, or a state it must show at once.
    void jumpTo(qreal target);
    qreal value() const { return m_value; }
    bool isRunning() const;

private:
    void apply(qreal value);

    QVariantAnimation* m_animation;
    int m_milliseconds;
    QEasingCurve::Type m_curve;
    std::function<void(qreal)> m_apply;
    qreal m_value = 0;
};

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
    // 0 at rest, 1 under the pointer; eases between the two.
    qreal hoverProgress() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    virtual void hoverChanged() {}

private:
    void setHovering(bool hovering);
    void applyHover(qreal progress);

    int m_inset;
    bool m_hovering = false;
    DashMotion* m_hover;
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
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTitleColour();
    // Short of room, the pill narrows first, then drops, before the title is cut.
    void fitPill();

    Fields m_fields;
    QAbstractButton* m_circle = nullptr;
    QLabel* m_title;
    PillV2* m_pill = nullptr;
    CapsMeta* m_meta = nullptr;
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
    qreal hoverProgress() const;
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
    DashMotion* m_hover;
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
    // Animated: the dot blends from its old colour to the new one.
    void setTone(Dashboard::Tone tone, bool animated = false);
    Dashboard::Tone tone() const { return m_tone; }
    void setCompact(bool compact);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Dashboard::Tone m_tone = Dashboard::Tone::accent;
    Dashboard::Tone m_fromTone = Dashboard::Tone::accent;
    DashMotion* m_blend;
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
    bool event(QEvent* event) override;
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
    // Fades the whole line out (ease-out) or in (ease-in).
    void setTextVisible(bool visible);
    bool isTextVisible() const { return m_visible; }
    qreal lineOpacity() const;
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
    DashMotion* m_fade;
};

// Module hint text for an empty card.
QLabel* emptyHint(const QString& text, QWidget* parent);
