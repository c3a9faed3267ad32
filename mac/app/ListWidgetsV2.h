#pragma once

#include "MacThemeV2.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QMenu;
class QVariantAnimation;

// A filter capsule: green and black text when on, faint ink with a hairline when off.
// A click calls the action; the owner decides whether it is on.
class FilterChipV2 final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterChipV2)

public:
    FilterChipV2(const QString& label, bool isOn, std::function<void()> action = {}, QWidget* parent = nullptr);
    ~FilterChipV2() override;

    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isOn;
    std::function<void()> m_action;
};

// A filter capsule that opens a menu: the clear item (selects none), a divider, then one
// item per option. The menu marks no current choice; the owner words the label.
class FilterDropdownV2 final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterDropdownV2)

public:
    using OnSelect = std::function<void(const std::optional<QString>&)>;
    FilterDropdownV2(const QString& label, bool isActive, const QStringList& options, const QString& clearLabel,
                     OnSelect onSelect = {}, QWidget* parent = nullptr);
    ~FilterDropdownV2() override;

    void setLabel(const QString& label);
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    QStringList options() const { return m_options; }
    void setOptions(const QStringList& options);
    void setClearLabel(const QString& clearLabel);
    void setOnSelect(OnSelect onSelect) { m_onSelect = std::move(onSelect); }

    // The menu that a click pops up; rebuilt whenever the options change.
    QMenu* menu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMenu();
    void popUp();

    bool m_isActive;
    QStringList m_options;
    QString m_clearLabel;
    OnSelect m_onSelect;
    QMenu* m_menu;
};

// A search box bound to a text the owner keeps: typing writes it, the clear button empties it.
class SearchFieldV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchFieldV2)

public:
    explicit SearchFieldV2(const QString& placeholder, QWidget* parent = nullptr);
    ~SearchFieldV2() override;

    QString text() const;
    // Changes the text without a signal when it is already the same.
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);

    QLineEdit* lineEdit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    QLineEdit* m_edit;
    QAbstractButton* m_clear;
    QWidget* m_icon;
};

// The capital title of a group in a list, with a rule over the rest of the width.
class GroupHeaderV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupHeaderV2)

public:
    GroupHeaderV2(const QString& title, const ThemeColor& tint, QWidget* parent = nullptr);
    ~GroupHeaderV2() override;

    void setTitle(const QString& title);
    void setTint(const ThemeColor& tint);
    QString displayTitle() const { return m_title.toUpper(); }
    // The rule is a hairline for the caption tint, otherwise the tint made faint.
    ThemeColor ruleColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    ThemeColor m_tint;
};

// A list row that lights up and slides a little under the pointer; a click anywhere calls
// the action, and the optional delete button (shown while hovered) calls onDelete.
class FlatRowV2 final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlatRowV2)

public:
    FlatRowV2(QWidget* leading, QWidget* trailing, std::function<void()> action = {},
              std::function<void()> onDelete = {}, QWidget* parent = nullptr);
    ~FlatRowV2() override;

    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Given: the row gets its delete button; none: no button and no space kept for one.
    void setOnDelete(std::function<void()> onDelete);

    QWidget* leading() const { return m_leading; }
    QWidget* trailing() const { return m_trailing; }
    QAbstractButton* deleteButton() const { return m_delete; }

    bool isHovering() const { return m_hovering; }
    qreal hoverProgress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovering(bool hovering);
    void applyProgress(qreal progress);

    QHBoxLayout* m_layout;
    QWidget* m_leading;
    QWidget* m_trailing;
    QAbstractButton* m_delete = nullptr;
    std::function<void()> m_action;
    std::function<void()> m_onDelete;
    bool m_hovering = false;
    qreal m_progress = 0;
    QVariantAnimation* m_animation;
};
