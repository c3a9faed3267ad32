#pragma once

#include <QStyledItemDelegate>

class QListView;

// The painting delegate every record list shares: one row height for all rows (so views lay
// out years of records without measuring each), and the hover and selection plates from the
// theme. Subclasses paint the row's content over them.
class RecordRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordRowDelegate)

public:
    explicit RecordRowDelegate(int rowHeight, QObject* parent = nullptr);
    ~RecordRowDelegate() override;

    int rowHeight() const { return m_rowHeight; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const final;

    // Uniform sizes, hover tracking, no frame or base, smooth scrolling: what a record list
    // needs from its view.
    static void setUpView(QListView* view);

protected:
    // Paints the content of one row; the painter is saved and restored around the call.
    virtual void paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const = 0;

    // The plate under a hovered, selected or focused row; rows that are not selectable (the
    // headings of a list) get none.
    static void paintPlate(QPainter& painter, const QStyleOptionViewItem& option);

private:
    int m_rowHeight;
};
