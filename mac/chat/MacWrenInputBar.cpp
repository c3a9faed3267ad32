/*
 * Draws the assistant's send button and ties it to the text field and the request pipeline. Each
 * edit of the field tells the button whether there is text, which switches its symbol, colour and
 * glow. Return and a click both end in send(), and the field is emptied only if the pipeline
 * reports a started request.
 */
#include "chat/MacWrenInputBar.h"

#include "chat/AskWrenBox.h"
#include "chat/MacWrenRequestPipeline.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

MacWrenSendButton::MacWrenSendButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(u"wrenSendButton"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(u"Send"_s);
    setFixedSize(sizeHint());
    ThemeV2::followAppearance(this);
}

MacWrenSendButton::~MacWrenSendButton() = default;

QSize MacWrenSendButton::sizeHint() const
{
    // Room for the glow around the symbol.
    return {int(symbolSize) + 16, int(symbolSize) + 16};
}

void MacWrenSendButton::setHasText(bool hasText)
{
    // Runs on each edit of the text, so an unchanged state returns before asking for a repaint.
    if (m_hasText == hasText)
        return;
    m_hasText = hasText;
    update();
}

QString MacWrenSendButton::symbol() const
{
    return m_hasText ? u"arrow.up.circle.fill"_s : u"arrow.up.circle"_s;
}

void MacWrenSendButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol is centred: a widget 38 wide less a symbol of 22 leaves 8 on each side for the
    // glow.
    const QRectF box(QPointF(width() - symbolSize, height() - symbolSize) / 2,
                     QSizeF(symbolSize, symbolSize));
    const QColor colour =
        m_hasText ? ThemeV2::accent().resolved(this) : ThemeV2::text3().resolved(this);
    if (m_hasText) {
        const qreal dpr = devicePixelRatioF();
        // The image is sized in device pixels but drawn in widget coordinates, which keeps the
        // glow sharp on high-density screens.
        QImage shape(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            SymbolIcon::paint(p, box, symbol(), Qt::black);
        }
        // The glow goes down first so that the symbol painted below covers its middle.
        painter.drawImage(QPointF(0, 0), PaintEffects::shadowImage(
                                             shape, 4, ThemeV2::accent().at(0.4).resolved(this)));
    }
    SymbolIcon::paint(painter, box, symbol(), colour);
    ThemeV2::paintFocusRing(painter, box.adjusted(-2, -2, 2, 2), symbolSize / 2 + 2, this);
}

MacWrenInputBar::MacWrenInputBar(MacWrenRequestPipeline& pipeline, QWidget* parent)
    : QWidget(parent)
    , m_pipeline(pipeline)
    , m_input(new ChatInputEdit(this))
    , m_send(new MacWrenSendButton(this))
{
    setObjectName(u"wrenInputBar"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(m_input, 1, Qt::AlignVCenter);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    connect(m_input, &ChatInputEdit::submitted, this, &MacWrenInputBar::send);
    connect(m_send, &QAbstractButton::clicked, this, &MacWrenInputBar::send);
    connect(m_input, &QPlainTextEdit::textChanged, this,
            [this] { m_send->setHasText(!m_input->text().isEmpty()); });
}

MacWrenInputBar::~MacWrenInputBar() = default;

void MacWrenInputBar::send()
{
    // Clearing emits textChanged, which also returns the button to its outlined state.
    if (m_pipeline.send(m_input->text()) == MacWrenRequestPipeline::SendOutcome::started)
        m_input->clear();
}
