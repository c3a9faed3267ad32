#include "ui/MacThemeV2.h"

#include "models/Preferences.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct SchemeOverride
{
    QPointer<QWidget> widget;
    ColorScheme scheme;
};

// The widgets that carry a scheme of their own (a preview, a gallery pane, a test's screen):
// few, and usually none, so a colour looked up under any other widget needs no walk up its
// parents. Painting looks colours up thousands of times a frame, on the GUI thread only.
std::vector<SchemeOverride>& schemeOverrides()
{
    static std::vector<SchemeOverride> overrides;
    return overrides;
}

QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

} // namespace

QColor ThemeColor::resolved(const QWidget* widget) const
{
    return resolved(ThemeV2::scheme(widget));
}

ThemeColor ThemeColor::at(qreal opacity) const
{
    return ThemeColor(withOpacity(m_light, opacity), withOpacity(m_dark, opacity));
}

namespace ThemeV2 {

// Each token is built once, on first use; function-local statics make that thread-safe.
const ThemeColor& accent()
{
    static const ThemeColor c = ThemeColor::fixed(rgb(0.114, 0.725, 0.329));
    return c;
}

const ThemeColor& accentDeep()
{
    static const ThemeColor c = ThemeColor::fixed(rgb(0.149, 0.588, 0.29));
    return c;
}

const ThemeColor& background()
{
    static const ThemeColor c(rgb(0.965, 0.965, 0.96), rgb(0.047, 0.049, 0.047));
    return c;
}

const ThemeColor& surface()
{
    static const ThemeColor c(Qt::white, rgb(0.053, 0.055, 0.053));
    return c;
}

const ThemeColor& card()
{
    static const ThemeColor c(Qt::white, rgb(0.055, 0.066, 0.055));
    return c;
}

const ThemeColor& sheet()
{
    static const ThemeColor c(Qt::white, rgb(0.06, 0.06, 0.06));
    return c;
}

const ThemeColor& ink()
{
    static const ThemeColor c(rgb(0.09, 0.09, 0.1), Qt::white);
    return c;
}

const ThemeColor& text1()
{
    static const ThemeColor c(rgb(0.1, 0.1, 0.11), Qt::white);
    return c;
}

const ThemeColor& text2()
{
    static const ThemeColor c(rgb(0.1, 0.1, 0.11, 0.66), rgb(1, 1, 1, 0.7));
    return c;
}

const ThemeColor& text3()
{
    // The faintest text that still reads at 4.5:1 on every plate it sits on, up to a card's
    // tint of ink at 0.075, in both appearances.
    static const ThemeColor c(rgb(0.1, 0.1, 0.11, 0.62), rgb(1, 1, 1, 0.46));
    return c;
}

const ThemeColor& line()
{
    static const ThemeColor c(rgb(0, 0, 0, 0.1), rgb(1, 1, 1, 0.09));
    return c;
}

const ThemeColor& amber()
{
    // Deep enough in the light appearance that its captions ("TODAY") read at 4.5:1 on every
    // plate up to a card's tint of ink at 0.075.
    static const ThemeColor c(QColor(140, 88, 0), rgb(1.0, 0.847, 0.4));
    return c;
}

const ThemeColor& red()
{
    static const ThemeColor c(rgb(0.82, 0.24, 0.18), rgb(1.0, 0.42, 0.369));
    return c;
}

const ThemeColor& accentText()
{
    // The accent reads at 2.4:1 on the light backdrop; this shade at 4.5:1 or more on every
    // plate up to a tint of ink at 0.12, and on the accent's own wash.
    static const ThemeColor c(QColor(18, 110, 52), accent().dark());
    return c;
}

const ThemeColor& redText()
{
    // The red reads at 4.4:1 on the light backdrop and less on the cards.
    static const ThemeColor c(QColor(170, 38, 28), red().dark());
    return c;
}

const ThemeColor& focusRing()
{
    // In the light appearance the accent reads at about 2:1 on white; this deep shade of it
    // reads at 9:1 there and at 3.5:1 on the accent's own fill. The dark appearance keeps
    // the accent, which paintFocusRing's inner line of the window's colour sets off from
    // accent fills.
    static const ThemeColor c(QColor(12, 84, 40), accent().at(0.8).dark());
    return c;
}

const ThemeColor& blue()
{
    static const ThemeColor c(rgb(0.15, 0.4, 0.92), rgb(0.498, 0.69, 1.0));
    return c;
}

ThemeColor white()
{
    return ThemeColor::fixed(Qt::white);
}

ThemeColor black()
{
    return ThemeColor::fixed(Qt::black);
}

ColorScheme scheme(const QWidget* widget)
{
    std::vector<SchemeOverride>& overrides = schemeOverrides();
    std::erase_if(overrides, [](const SchemeOverride& o) { return o.widget.isNull(); });
    if (!overrides.empty()) {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            const auto found = std::find_if(overrides.begin(), overrides.end(),
                                            [w](const SchemeOverride& o) { return o.widget == w; });
            if (found != overrides.end())
                return found->scheme;
        }
    }
    return MacAppearance::shared().effectiveScheme();
}

void setSchemeOverride(QWidget* widget, std::optional<ColorScheme> forced)
{
    if (!widget)
        return;
    std::vector<SchemeOverride>& overrides = schemeOverrides();
    std::erase_if(overrides, [widget](const SchemeOverride& o) { return o.widget == widget; });
    if (forced)
        overrides.push_back({widget, *forced});
    MacAppearance::shared().notifyChanged();
    widget->update();
}

void paintSurface(QPainter& painter, const QRect& rect, const QWidget* widget)
{
    const ColorScheme scheme = ThemeV2::scheme(widget);
    const QColor top = surface().resolved(scheme);
    // An opaque surface hides the background whole: filling both would write every pixel
    // twice, which on a page the size of the window is most of the frame's paint.
    if (top.alpha() < 255)
        painter.fillRect(rect, background().resolved(scheme));
    painter.fillRect(rect, top);
}

QFont font(qreal points, QFont::Weight weight)
{
    QFont f = QGuiApplication::font();
    qreal dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen();
        screen && screen->logicalDotsPerInchY() > 0)
        dpi = screen->logicalDotsPerInchY();
    f.setPointSizeF(points * 72.0 / dpi);
    f.setWeight(weight);
    return f;
}

qreal hairlineWidth(const QWidget* widget)
{
    const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
    return dpr > 0 && std::isfinite(dpr) ? std::max(0.5, 1.0 / dpr) : 1.0;
}

QFont trackedFont(qreal points, QFont::Weight weight, qreal tracking)
{
    QFont f = font(points, weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

void followAppearance(QWidget* widget)
{
    QObject::connect(&MacAppearance::shared(), &MacAppearance::changed, widget,
                     qOverload<>(&QWidget::update));
}

bool showsFocusRing(const QWidget* widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

namespace {

constexpr char focusRingHostProperty[] = "workloomFocusRingHost";

// Repaints the host as the control's focus comes and goes.
class RingHostRepaint final : public QObject
{
public:
    RingHostRepaint(QWidget* control, QWidget* host)
        : QObject(control)
        , m_host(host)
    {
        control->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && m_host)
            m_host->update();
        return false;
    }

private:
    QPointer<QWidget> m_host;
};

// The mark of a frameless field with no box of its own, drawn over it: a sibling laid on
// the field, which clicks pass through. It follows the field's place here; its host's repaint
// follows the focus.
class FieldUnderline final : public QWidget
{
public:
    explicit FieldUnderline(QWidget* control)
        : QWidget(control->parentWidget())
        , m_control(control)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        control->installEventFilter(this);
        follow();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_control)
            return;
        QPainter p(this);
        paintFocusUnderline(p, QRectF(rect()), m_control);
    }

private:
    void follow()
    {
        if (!m_control)
            return;
        setGeometry(m_control->geometry());
        setVisible(m_control->isVisible());
        raise();
        update();
    }

    QPointer<QWidget> m_control;
};

} // namespace

void setFocusRingHost(QWidget* control, QWidget* host)
{
    control->setProperty(focusRingHostProperty, QVariant::fromValue(QPointer<QWidget>(host)));
    new RingHostRepaint(control, host);
}

void underlineFramelessField(QWidget* control)
{
    if (!control->parentWidget())
        return; // the line is drawn in the field's parent
    setFocusRingHost(control, new FieldUnderline(control));
}

void paintFocusUnderline(QPainter& painter, const QRectF& rect, const QWidget* widget)
{
    if (!showsFocusRing(widget))
        return;
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 2, rect.width(), 2),
                     focusRing().resolved(widget));
}

QWidget* focusRingHost(const QWidget* control)
{
    return control->property(focusRingHostProperty).value<QPointer<QWidget>>().data();
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* widget)
{
    if (!showsFocusRing(widget))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRing().resolved(widget), 1.5));
    painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    // A thin line of the window's colour inside it keeps the ring visible on accent fills;
    // on whole pixels, since split over two it is too faint to.
    painter.setPen(QPen(background().at(0.85).resolved(widget), 1));
    const qreal inner = std::max<qreal>(0, radius - 2.5);
    painter.drawRoundedRect(rect.adjusted(2.5, 2.5, -2.5, -2.5), inner, inner);
    painter.restore();
}

namespace {
// Q_OBJECT gives the binding its own meta-object, so bindForeground's lookup finds only
// bindings and leaves the widget's other children (its layout, child widgets) alone.
class ForegroundBinding final : public QObject
{
    Q_OBJECT

public:
    ForegroundBinding(QWidget* widget, const ThemeColor& color)
        : QObject(widget)
        , m_widget(widget)
        , m_color(color)
    {
        widget->installEventFilter(this);
        connect(&MacAppearance::shared(), &MacAppearance::changed, this, &ForegroundBinding::apply);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An ancestor's appearance may change without telling this widget (it was built
        // apart and placed later), so check again before each paint; cheap when unchanged.
        if (watched == m_widget
            && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show
                || event->type() == QEvent::Paint))
            apply();
        return false;
    }

    void apply()
    {
        const QColor c = m_color.resolved(m_widget);
        if (m_applied && m_widget->palette().color(QPalette::WindowText) == c)
            return;
        m_applied = true;
        QPalette palette = m_widget->palette();
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, c);
        m_widget->setPalette(palette);
    }

private:
    QWidget* m_widget;
    ThemeColor m_color;
    bool m_applied = false;
};
} // namespace

void bindForeground(QWidget* widget, const ThemeColor& color)
{
    // One binding per widget: a second call replaces the first.
    for (auto* old :
         widget->findChildren<ForegroundBinding*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    new ForegroundBinding(widget, color);
}

void useWindowRoles(QWidget* widget)
{
    widget->setBackgroundRole(QPalette::Window);
    widget->setForegroundRole(QPalette::WindowText);
}

namespace {
class EnterActivator final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!enter || !button || key->isAutoRepeat() || !button->isEnabled()
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        button->click();
        return true;
    }
};
} // namespace

void setPlainButtonText(QAbstractButton* button, const QString& text)
{
    QString escaped = text;
    button->setText(escaped.replace(u'&', u"&&"_s));
    button->setAccessibleName(text);
}

QString menuText(const QString& text)
{
    QString out = text;
    out.replace(u'&', u"&&"_s);
    out.replace(u'\t', u' ');
    return out;
}

QString plainButtonText(const QAbstractButton* button)
{
    QString shown = button->text();
    return shown.replace(u"&&"_s, u"&"_s);
}

void activateOnEnter(QAbstractButton* button)
{
    static EnterActivator* const activator = new EnterActivator;
    button->installEventFilter(activator);
}

namespace {

qreal luminance(const QColor& c)
{
    const auto channel = [](qreal v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

qreal contrastRatio(const QColor& over, const QColor& under)
{
    const qreal a = over.alphaF();
    const QColor seen = QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                                         float(over.greenF() * a + under.greenF() * (1 - a)),
                                         float(over.blueF() * a + under.blueF() * (1 - a)));
    const qreal l1 = luminance(seen);
    const qreal l2 = luminance(under);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

QColor visibleEdge(const QColor& edge, const QColor& under, const QWidget* widget)
{
    if (scheme(widget) == ColorScheme::light && contrastRatio(edge, under) < 1.2)
        return line().resolved(widget);
    return edge;
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    const float k = float(std::clamp(t, 0.0, 1.0));
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
        a.blueF() + (b.blueF() - a.blueF()) * k, a.alphaF() + (b.alphaF() - a.alphaF()) * k);
}

bool animationsEnabled()
{
    return qEnvironmentVariable("WORKLOOM_TEST_ANIMATIONS") != u"off"_s;
}

} // namespace ThemeV2

MacAppearance::MacAppearance(QObject* parent)
    : QObject(parent)
{
    m_raw = Preferences().string(settingsKey).value_or(u"dark"_s);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

MacAppearance::~MacAppearance() = default;

MacAppearance& MacAppearance::shared()
{
    // Never destroyed: widgets may ask for colours while the application shuts down.
    static MacAppearance* const instance = new MacAppearance;
    return *instance;
}

std::optional<AppAppearance> MacAppearance::appearance() const
{
    return enumFromRaw<AppAppearance>(m_raw);
}

void MacAppearance::setAppearanceRaw(const QString& raw)
{
    Preferences preferences;
    preferences.setString(settingsKey, raw);
    preferences.sync();
    if (raw == m_raw)
        return;
    m_raw = raw;
    emit changed();
}

void MacAppearance::setAppearance(AppAppearance appearance)
{
    setAppearanceRaw(rawValue(appearance));
}

ColorScheme MacAppearance::effectiveScheme() const
{
    switch (appearance().value_or(AppAppearance::dark)) {
    case AppAppearance::system:
        return systemScheme();
    case AppAppearance::light:
        return ColorScheme::light;
    case AppAppearance::dark:
        return ColorScheme::dark;
    }
    return ColorScheme::dark;
}

ColorScheme MacAppearance::systemScheme()
{
    if (const std::optional<ColorScheme> portal = shared().portalScheme())
        return *portal;
    // Qt 6.4 has no colour-scheme hint; a dark window colour means a dark desktop theme.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return ColorScheme::light;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

namespace {
constexpr QLatin1StringView portalService{"org.freedesktop.portal.Desktop"};
constexpr QLatin1StringView portalPath{"/org/freedesktop/portal/desktop"};
constexpr QLatin1StringView portalSettings{"org.freedesktop.portal.Settings"};
constexpr QLatin1StringView appearanceGroup{"org.freedesktop.appearance"};
constexpr QLatin1StringView colorSchemeKey{"color-scheme"};
} // namespace

// Hears the portal's change signal; its slot's types must be complete where moc reads them.
class DesktopPortalListener final : public QObject
{
    Q_OBJECT

public:
    explicit DesktopPortalListener(MacAppearance* appearance)
        : QObject(appearance)
        , m_appearance(appearance)
    {}

public slots:
    // The whole message: QtDBus refuses a variant parameter here.
    void settingChanged(const QDBusMessage& message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() == 3 && arguments.at(0).toString() == appearanceGroup
            && arguments.at(1).toString() == colorSchemeKey)
            m_appearance->setPortalValue(arguments.at(2));
    }

private:
    MacAppearance* m_appearance;
};

void MacAppearance::followDesktopPortal()
{
    if (m_followingPortal)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_followingPortal = true;
    auto* listener = new DesktopPortalListener(this);
    bus.connect(portalService, portalPath, portalSettings, u"SettingChanged"_s, listener,
                SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, u"Read"_s);
    read << QString(appearanceGroup) << QString(colorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                // No portal, or one without the setting: the palette decides.
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    setPortalValue(reply.arguments().constFirst());
            });
}

void MacAppearance::setPortalValue(const QVariant& value)
{
    // Read wraps the value in one variant more than the change signal does.
    QVariant inner = value;
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    // 1: prefers dark, 2: prefers light, 0 or anything else: no preference.
    std::optional<ColorScheme> scheme;
    switch (inner.toUInt()) {
    case 1:
        scheme = ColorScheme::dark;
        break;
    case 2:
        scheme = ColorScheme::light;
        break;
    default:
        break;
    }
    if (scheme == m_portalScheme)
        return;
    m_portalScheme = scheme;
    if (appearance() == AppAppearance::system)
        emit changed();
}

void MacAppearance::notifyChanged()
{
    emit changed();
}

bool MacAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()
        && appearance() == AppAppearance::system)
        emit changed();
    return QObject::eventFilter(watched, event);
}

#include "MacThemeV2.moc"
