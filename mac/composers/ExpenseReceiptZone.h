#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;
class SymbolButton;
class SymbolView;

// A plain button drawn only by its text, in a theme colour.
class ComposerTextButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerTextButton)

public:
    ComposerTextButton(const QString& text, qreal points, QWidget* parent = nullptr);
    ~ComposerTextButton() override;

    void setColour(const ThemeColor& colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_points;
    ThemeColor m_colour = ThemeV2::accent();
};

// The expense composer's receipt row: the attached receipt (paperclip, stored name, View,
// remove) or, when none is attached or its file has gone, the drop hint and Choose…; and
// under it a line that says when a receipt could not be attached or shown.
class ExpenseReceiptZone final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseReceiptZone)

public:
    explicit ExpenseReceiptZone(QWidget* parent = nullptr);
    ~ExpenseReceiptZone() override;

    void setReceiptPath(const std::optional<QString>& path);
    // A file drag over the form: the empty row says "Drop it" with the accent dashed border.
    void setDropTargeted(bool targeted);
    bool isDropTargeted() const { return m_dropTargeted; }
    // True while a path is set and something exists there.
    bool showsAttached() const { return m_attached; }
    QString shownName() const;
    QString hintText() const;

    void setError(const QString& text);
    QString errorText() const;

    // Checks again whether the file is there.
    void refresh();

signals:
    void viewRequested();
    void removeRequested();
    void chooseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTargetColours();

    std::optional<QString> m_path;
    bool m_attached = false;
    bool m_dropTargeted = false;
    // 0 resting, 1 targeted; eased between the two.
    qreal m_target = 0;
    QVariantAnimation* m_animation = nullptr;

    QWidget* m_plate = nullptr;
    QWidget* m_attachedRow = nullptr;
    QWidget* m_emptyRow = nullptr;
    QLabel* m_name = nullptr;
    SymbolView* m_dropSymbol = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_error = nullptr;
};
