#pragma once

#include "MacThemeV2.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class LiftShadowEffect;

// A tiny upper-case caption in a colour the caller picks; never truncated or wrapped.
class CapsMeta final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CapsMeta)

public:
    CapsMeta(const QString& text, const ThemeColor& color, QWidget* parent = nullptr);
    ~CapsMeta() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const ThemeColor& color);
    // What is drawn: the text in capitals.
    QString displayText() const { return m_text.toUpper(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ThemeColor m_color;
};

// The "+" button at the end of a section header.
class SectionAddButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SectionAddButton)

public:
    explicit SectionAddButton(QWidget* parent = nullptr);
    ~SectionAddButton() override;

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override { return {17, 17}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
    LiftShadowEffect* m_glow;
};

// The header line of a section or dashboard module: capital title, hairline rule, an
// optional "go" link and an optional add button. A click on the row opens, when it can.
class SectionHeaderV2 final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SectionHeaderV2)

public:
    explicit SectionHeaderV2(const QString& title, QWidget* parent = nullptr);
    ~SectionHeaderV2() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    std::optional<QString> goLabel() const { return m_goLabel; }
    void setGoLabel(const std::optional<QString>& label);
    bool showGo() const { return m_showGo; }
    // animated: fade and slide the link in or out (as a hovered module card does).
    void setShowGo(bool show, bool animated = false);
    // Present actions make the row clickable and show the add button.
    void setOnOpen(std::function<void()> onOpen);
    void setOnAdd(std::function<void()> onAdd);

    // Whether the link is on screen (or on its way in).
    bool isGoLinkVisible() const { return m_showGo && m_goLabel.has_value(); }
    SectionAddButton* addButton() const { return m_addButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    qreal goLinkWidth() const;

    QString m_title;
    std::optional<QString> m_goLabel;
    bool m_showGo = false;
    qreal m_goProgress = 0; // 0 hidden, 1 fully shown
    std::function<void()> m_onOpen;
    std::function<void()> m_onAdd;
    SectionAddButton* m_addButton = nullptr;
    QVariantAnimation* m_goAnimation;
};
