/*
 * Draws a round microphone button and keeps its look in step with a transcriber it refers to but
 * doesn't own. A press only calls the transcriber's toggle; the look changes when listeningChanged
 * comes back. That handler sets the tooltip and glow and swaps the animation, whose values land in
 * m_scale, and paintEvent draws from m_scale and the transcriber's current state. The transcriber
 * is read on each paint, so it must outlive the button.
 */
#include "dictation/VoiceMicButton.h"

#include "dictation/DictationText.h"
#include "dictation/VoiceTranscriber.h"

#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

// With a diameter of 24 the circle grows to 26.88, which is 1.44 more on each side and fits in the
// pulseRoom of 2. A larger peak needs more room, or the widget's edge cuts the circle.
constexpr qreal pulsePeak = 1.12;

// The microphone symbol in a box of the given height, centred on centre.
void paintMicrophone(QPainter& painter, QPointF centre, qreal height, const QColor& color,
                     bool filled)
{
    // Coordinates are twelfths of the height around the translated origin: at height 12 a unit is
    // 1 and the body runs from y = -6 to 1.8.
    const qreal unit = height / 12.0;
    const qreal stroke = 1.3 * unit;
    painter.save();
    painter.translate(centre);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const QRectF body(-2.3 * unit, -6 * unit, 4.6 * unit, 7.8 * unit);
    painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    painter.drawRoundedRect(body, 2.3 * unit, 2.3 * unit);
    // The holder is an open curve; with the brush still set it would be filled as a solid shape.
    painter.setBrush(Qt::NoBrush);
    QPainterPath holder;
    holder.moveTo(-4.2 * unit, -1.4 * unit);
    holder.cubicTo(-4.2 * unit, 4.0 * unit, 4.2 * unit, 4.0 * unit, 4.2 * unit, -1.4 * unit);
    painter.drawPath(holder);
    painter.drawLine(QPointF(0, 2.6 * unit), QPointF(0, 5.4 * unit));
    painter.drawLine(QPointF(-2.2 * unit, 5.6 * unit), QPointF(2.2 * unit, 5.6 * unit));
    painter.restore();
}

} // namespace

VoiceMicButton::VoiceMicButton(VoiceTranscriber& transcriber, QWidget* parent)
    : QAbstractButton(parent)
    , m_transcriber(transcriber)
    , m_glow(new LiftShadowEffect(this))
{
    setObjectName(u"voiceMicButton"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    setGraphicsEffect(m_glow);
    ThemeV2::followAppearance(this);
    connect(this, &QAbstractButton::clicked, this, &VoiceMicButton::onPressed);
    connect(&m_transcriber, &VoiceTranscriber::listeningChanged, this,
            &VoiceMicButton::onListeningChanged);
    // The signal reports changes only, so a button made while dictation already runs takes its
    // tooltip, glow and pulse from this call.
    onListeningChanged(m_transcriber.isListening());
}

VoiceMicButton::~VoiceMicButton() = default;

QString VoiceMicButton::symbol() const
{
    return m_transcriber.isListening() ? u"mic.fill"_s : u"mic"_s;
}

QSize VoiceMicButton::sizeHint() const
{
    return {diameter + 2 * pulseRoom, diameter + 2 * pulseRoom};
}

void VoiceMicButton::onPressed()
{
    // Goes out before toggle(), so hints set by a directly connected slot are in place when the
    // start reads them.
    if (!m_transcriber.isListening() && !m_transcriber.isStarting())
        emit startListeningRequested();
    // The transcriber keeps this handler and may outlive the button; the guarded pointer then
    // turns null and the text is dropped.
    QPointer<VoiceMicButton> self(this);
    m_transcriber.toggle([self](const QString& text) {
        if (self)
            emit self->textRecognised(text);
    });
}

void VoiceMicButton::onListeningChanged(bool listening)
{
    setToolTip(listening ? DictationText::stopHelp() : DictationText::speakHelp());
    setAccessibleName(toolTip());
    QColor glow = ThemeV2::accent().resolved(this);
    glow.setAlphaF(listening ? 0.5f : 0.0f);
    m_glow->setShadow(glow, 8, QPointF(0, 0));
    // The listening pulse loops without end, so it must be stopped here or it would go on writing
    // m_scale beside its successor.
    if (m_pulse) {
        m_pulse->stop();
        m_pulse->deleteLater();
        m_pulse = nullptr;
    }
    if (!ThemeV2::animationsEnabled()) {
        m_scale = 1.0;
        update();
        return;
    }
    m_pulse = new QVariantAnimation(this);
    if (listening) {
        // 0.7 s up, 0.7 s back, for as long as it listens.
        m_pulse->setKeyValueAt(0, 1.0);
        m_pulse->setKeyValueAt(0.5, pulsePeak);
        m_pulse->setKeyValueAt(1, 1.0);
        m_pulse->setDuration(1400);
        m_pulse->setEasingCurve(QEasingCurve::InOutSine);
        m_pulse->setLoopCount(-1);
    } else {
        // Starts from the scale reached so far: stopped at 1.08, the circle shrinks from 1.08
        // instead of jumping.
        m_pulse->setStartValue(m_scale);
        m_pulse->setEndValue(1.0);
        m_pulse->setDuration(200);
        m_pulse->setEasingCurve(QEasingCurve::OutCubic);
    }
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toReal();
        update();
    });
    m_pulse->start();
}

void VoiceMicButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool listening = m_transcriber.isListening();
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = diameter / 2.0 * m_scale;
    const QColor fill =
        listening ? ThemeV2::accent().resolved(this) : ThemeV2::ink().at(0.07).resolved(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);
    const QColor glyph = listening ? QColor(Qt::black) : ThemeV2::text3().resolved(this);
    paintMicrophone(painter, centre, 12 * m_scale, glyph, listening);
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(painter, QRectF(rect()), height() / 2.0, this);
}
