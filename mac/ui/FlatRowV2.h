#pragma once

#include <QAbstractButton>

class HoverProgress;
class QHBoxLayout;

// A list row that lights up and slides a little under the pointer; a click anywhere emits
// clicked(), and the optional delete button (shown while hovered) emits deleteRequested().
// Assistive tools read it by the texts of its leading and trailing parts, in order.
class FlatRowV2 final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlatRowV2)

public:
    FlatRowV2(QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);
    ~FlatRowV2() override;

    // On: the row gets its delete button; off: no button and no space kept for one.
    void setDeletable(bool deletable);
    bool isDeletable() const { return m_delete != nullptr; }

    QWidget* leading() const { return m_leading; }
    QWidget* trailing() const { return m_trailing; }
    QAbstractButton* deleteButton() const { return m_delete; }

    bool isHovering() const;
    qreal hoverProgress() const;

signals:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyProgress(qreal progress);

    QHBoxLayout* m_layout;
    QWidget* m_leading;
    QWidget* m_trailing;
    QAbstractButton* m_delete = nullptr;
    HoverProgress* m_hover;
};
