#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class LiftShadowEffect;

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
// optional "go" link and an optional add button. A click on an openable row (which also
// takes focus) emits openRequested(); an addable one shows the add button, which emits
// addRequested().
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
    void setOpenable(bool openable);
    bool isOpenable() const { return m_openable; }
    void setAddable(bool addable);

    // Whether the link is on screen (or on its way in).
    bool isGoLinkVisible() const { return m_showGo && m_goLabel.has_value(); }
    SectionAddButton* addButton() const { return m_addButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void openRequested();
    void addRequested();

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
    bool m_openable = false;
    SectionAddButton* m_addButton = nullptr;
    QVariantAnimation* m_goAnimation;
};
