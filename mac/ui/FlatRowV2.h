#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QFont>
#include <QList>

class HoverProgress;
class QHBoxLayout;
enum class PillStyle;

// One part of a row that draws its parts itself: a line of text, a caption in capitals, a pill
// or a symbol, each taking the room and look of the widget of its kind.
struct FlatRowPart
{
    enum class Kind
    {
        text,
        caps,
        pill,
        symbol
    };
    Kind kind = Kind::text;
    QString text; // a symbol's name, for a symbol
    ThemeColor color;
    QFont font;
    PillStyle pill{};
    qreal symbolPoints = 0;
    QSize box;
    // Read to assistive tools as a text of the row; a mark (a circle, a symbol) is not.
    bool spoken = true;

    static FlatRowPart label(const QString& text, qreal points, QFont::Weight weight,
                             const ThemeColor& color);
    // A glyph drawn as a label is, but not read.
    static FlatRowPart mark(const QString& glyph, qreal points, const ThemeColor& color);
    static FlatRowPart caps(const QString& text, const ThemeColor& color);
    static FlatRowPart pillOf(const QString& text, PillStyle style);
    static FlatRowPart symbol(const QString& name, qreal points, const ThemeColor& color,
                              QSize box);
};

// A list row that lights up and slides a little under the pointer; a click anywhere emits
// clicked(), and the optional delete button (shown while hovered) emits deleteRequested().
// Assistive tools read it by the texts of its leading and trailing parts, in order.
// Its parts are widgets, or parts it draws itself: one widget however much the row shows (a
// pane of many rows then shows, and tells assistive tools of, one widget a row), with its texts
// read as the row's accessible children.
class FlatRowV2 final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlatRowV2)

public:
    FlatRowV2(QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);
    FlatRowV2(const QList<FlatRowPart>& leading, const QList<FlatRowPart>& trailing,
              QWidget* parent = nullptr);
    ~FlatRowV2() override;

    // The parts it draws itself, leading then trailing (none for a row of widgets), and where
    // each is drawn now.
    int partCount() const { return int(m_painted.size()); }
    const FlatRowPart& part(int index) const;
    QRect partRect(int index) const;
    // The parts read to assistive tools, by index: those spoken and not blank.
    QList<int> spokenParts() const;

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
    void changeEvent(QEvent* event) override;

private:
    class PartItem;
    void setUp();
    void applyProgress(qreal progress);

    QHBoxLayout* m_layout;
    QWidget* m_leading;
    QWidget* m_trailing;
    QAbstractButton* m_delete = nullptr;
    HoverProgress* m_hover;
    QList<PartItem*> m_painted;
};
