#pragma once

#include "models/Date.h"
#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class Clock;
class SturdyButton;

// A selectable capsule: accent with black semibold text when selected.
class ComposerChip final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerChip)

public:
    explicit ComposerChip(const QString& label, QWidget* parent = nullptr);
    ~ComposerChip() override;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

// The small upper-case caption over a field group.
class ComposerLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerLabel)

public:
    explicit ComposerLabel(const QString& text, QWidget* parent = nullptr);
    ~ComposerLabel() override;
};

// "Press ↩ to create", Cancel and the create button under a hairline. The create button
// stays clickable while dimmed but asks for nothing then.
class ComposerFooter final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerFooter)

public:
    // hint: the text at the row's start; "Press ↩ to create" when empty.
    explicit ComposerFooter(const QString& createLabel, QWidget* parent = nullptr,
                            const QString& hint = QString());
    ~ComposerFooter() override;

    // Puts a control just before Cancel (the expense composer's delete button).
    void insertBeforeCancel(QWidget* widget);

    bool canCreate() const { return m_canCreate; }
    void setCanCreate(bool canCreate);
    SturdyButton* createButton() const { return m_create; }

signals:
    void cancelRequested();
    void createRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SturdyButton* m_create = nullptr;
    SturdyButton* m_cancel = nullptr;
    QWidget* m_createHolder = nullptr;
    bool m_canCreate = false;
};

// The large title field; it takes the caret about 0.1 seconds after it comes on screen.
class MacComposerTitleFieldV2 final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacComposerTitleFieldV2)

public:
    explicit MacComposerTitleFieldV2(const QString& placeholder, QWidget* parent = nullptr);
    ~MacComposerTitleFieldV2() override;

    // Text drawn before what is typed (a currency symbol), once there is any: the placeholder
    // says it while the field is empty.
    void setPrefix(const QString& prefix);
    QString prefix() const { return m_prefix; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool showsPrefix() const;
    void applyPrefixMargin();
    QString m_prefix;
};

// A one-line note field over a hairline.
class ComposerNoteField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerNoteField)

public:
    explicit ComposerNoteField(const QString& placeholder, QWidget* parent = nullptr);
    ~ComposerNoteField() override;

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit;
};

// Today, Tomorrow and Next week chips (at most one on; clicking the one on clears the day)
// and a free time field.
class DueDatePicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DueDatePicker)

public:
    DueDatePicker(const Clock& clock, const QTimeZone& zone, QWidget* parent = nullptr);
    ~DueDatePicker() override;

    int selection() const { return m_selection; }
    void setSelection(int selection);
    QString timeText() const;
    void setTimeText(const QString& text);
    QLineEdit* timeLineEdit() const { return m_time; }

    std::optional<Date> dueDate() const;
    std::optional<Date> dueTime() const;

signals:
    void selectionChanged(int selection);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle(int value);

    const Clock& m_clock;
    QTimeZone m_zone;
    int m_selection = 0;
    ComposerChip* m_chips[3] = {};
    QLineEdit* m_time = nullptr;
};

// A plain line edit with the theme's text and placeholder colours on a clear base.
void styleComposerLineEdit(QLineEdit* edit, qreal points, QFont::Weight weight,
                           const ThemeColor& text);
// Changes the text colour of a line edit styled above.
void setComposerLineEditColour(QLineEdit* edit, const ThemeColor& text);
