/*
 * Draws a list row in a fixed order: a plate for focus, selection or hover, then the content a
 * subclass supplies through paintRow(). The plate follows the state flags the view puts in the
 * option, so nothing is stored per row. setUpView() prepares the view to match, above all by
 * letting it rely on the one height sizeHint() gives.
 */
#include "ui/RecordRowDelegate.h"

#include "ui/MacThemeV2.h"

#include <QListView>
#include <QPainter>

RecordRowDelegate::RecordRowDelegate(int rowHeight, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_rowHeight(rowHeight)
{}

RecordRowDelegate::~RecordRowDelegate() = default;

QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The index plays no part in the height, which is what lets setUpView() declare uniform item
    // sizes.
    return {option.rect.width(), m_rowHeight};
}

void RecordRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A row that cannot be selected (a heading) gets no hover or selection plate.
    if (index.flags().testFlag(Qt::ItemIsSelectable))
        paintPlate(*painter, option);
    paintRow(*painter, option, index);
    painter->restore();
}

void RecordRowDelegate::paintPlate(QPainter& painter, const QStyleOptionViewItem& option)
{
    // The row the arrows are on, while the list has the keyboard.
    if (option.state.testFlag(QStyle::State_HasFocus) && option.widget
        && ThemeV2::showsFocusRing(option.widget))
        ThemeV2::paintFocusRing(painter, QRectF(option.rect).adjusted(2, 1, -2, -1), 8,
                                option.widget);
    // Checked after the ring: a focused row that is neither selected nor hovered returns below
    // with the ring alone.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (!selected && !hovered)
        return;
    // The same accent wash as the flat rows: 7% under the pointer, twice that when selected.
    const qreal strength = selected ? 0.14 : 0.07;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeV2::accent().at(strength).resolved(option.widget));
    // A 300 by 40 row gets a 296 by 38 plate, so the plates of adjoining rows stay 2 apart.
    painter.drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 8, 8);
    painter.restore();
}

void RecordRowDelegate::setUpView(QListView* view)
{
    view->setUniformItemSizes(true);
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With no fill of its own, the viewport lets what lies behind the list show around the plates.
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    view->setAttribute(Qt::WA_Hover);
    view->viewport()->setAttribute(Qt::WA_Hover);
}
