/*
 * Puts a line edit, an icon and a clear button in one hand-painted box. The line edit holds the
 * only copy of the text: typing, setText() and the clear button change it there, and its change
 * signal then updates the button and is passed on to the owner. The focus sits in the line edit
 * too, while the box around it draws the ring.
 */
#include "ui/SearchFieldV2.h"

#include "ui/LineEditTheme.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"
#include "ui/SymbolButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

using namespace Qt::StringLiterals;

SearchFieldV2::SearchFieldV2(const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_clear(new SymbolButton(u"xmark.circle.fill"_s, 11, ThemeV2::text3(), this))
    , m_icon(new SymbolView(u"magnifyingglass"_s, 11, ThemeV2::text3(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_edit, 1, Qt::AlignVCenter);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_edit->setObjectName(u"searchLineEdit"_s);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder); // the placeholder is the field's only label
    m_edit->setFont(ThemeV2::font(12.5));
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_clear->setObjectName(u"clearButton"_s);
    m_clear->setAccessibleName(tr("Clear search"));
    m_clear->setToolTip(tr("Clear"));
    // Tab reaches the button, but a click on it does not take the focus out of the text.
    m_clear->setFocusPolicy(Qt::TabFocus);
    m_clear->setVisible(false);
    m_icon->setObjectName(u"searchIcon"_s);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // Clearing runs the handler above, which hides this button; focus is set afterwards, so it
        // ends in the field even if the button held it.
        m_edit->clear();
        m_edit->setFocus(Qt::OtherFocusReason);
    });
    ThemeV2::bindLineEdit(m_edit);
    ThemeV2::followAppearance(this);
    // The field is frameless: its box shows where the keyboard is.
    ThemeV2::setFocusRingHost(m_edit, this);
}

SearchFieldV2::~SearchFieldV2() = default;

QString SearchFieldV2::text() const
{
    return m_edit->text();
}

void SearchFieldV2::setText(const QString& text)
{
    // QLineEdit::setText() drops the selection and undo history and moves the cursor to the end,
    // so an owner echoing the same text back would disturb the typing.
    if (text != m_edit->text())
        m_edit->setText(text);
}

void SearchFieldV2::setPlaceholder(const QString& placeholder)
{
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder);
}

void SearchFieldV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 0.5 pen is centred on the path: with the 0.25 inset its stroke covers 0 to 0.5 and is
    // not cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setBrush(ThemeV2::ink().at(0.05).resolved(this));
    p.setPen(QPen(ThemeV2::line().resolved(this), 0.5));
    PaintEffects::roundedRectInStrips(p, box, 8, 8);
    ThemeV2::paintFocusRing(p, QRectF(rect()), 8, m_edit);
}
