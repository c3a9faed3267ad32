#pragma once

#include "models/EnumTable.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

class QAbstractButton;
class QRectF;
class QPainter;
class QWidget;

enum class ColorScheme
{
    light,
    dark
};

// One colour with a light and a dark value, resolved where it is drawn.
class ThemeColor
{
public:
    ThemeColor() = default;
    ThemeColor(const QColor& light, const QColor& dark)
        : m_light(light)
        , m_dark(dark)
    {}
    // The same colour in both appearances.
    static ThemeColor fixed(const QColor& color) { return ThemeColor(color, color); }

    QColor resolved(ColorScheme scheme) const
    {
        return scheme == ColorScheme::dark ? m_dark : m_light;
    }
    // Resolved against the appearance the widget is drawn in.
    QColor resolved(const QWidget* widget) const;

    // "X at p": opacities multiply, so a token that already carries one keeps its ratio.
    ThemeColor at(qreal opacity) const;

    QColor light() const { return m_light; }
    QColor dark() const { return m_dark; }

    bool operator==(const ThemeColor& other) const
    {
        return m_light == other.m_light && m_dark == other.m_dark;
    }

private:
    QColor m_light;
    QColor m_dark;
};

// The colour tokens of the main window's design.
namespace ThemeV2 {
const ThemeColor& accent();
const ThemeColor& accentDeep();
const ThemeColor& background();
const ThemeColor& surface();
// The plate of a card that floats over the window (a composer) and of a sheet.
const ThemeColor& card();
const ThemeColor& sheet();
const ThemeColor& ink();
const ThemeColor& text1();
const ThemeColor& text2();
const ThemeColor& text3();
const ThemeColor& line();
const ThemeColor& amber();
const ThemeColor& red();
const ThemeColor& blue();
// Text drawn in the accent or the red: the same hue, deeper in the light appearance where the
// fills' own shade reads under 4.5:1 on the light plates; the dark appearance keeps the fill's.
const ThemeColor& accentText();
const ThemeColor& redText();
// The keyboard focus ring: 3:1 or more on every plate it is drawn on, the accent's fill
// included, in both appearances.
const ThemeColor& focusRing();

// Platform standard colours, fixed in both appearances.
ThemeColor white();
ThemeColor black();

// The appearance a widget draws in: the nearest ancestor's override, else the application's.
ColorScheme scheme(const QWidget* widget);
inline bool isDark(const QWidget* widget)
{
    return scheme(widget) == ColorScheme::dark;
}

// Forces one appearance on a widget and its children (none: follow the application).
void setSchemeOverride(QWidget* widget, std::optional<ColorScheme> scheme);

// The pen width of a 0.5-point hairline: one device pixel, as it is on the design's 2x
// screens, since half a pixel on a 1x screen is drawn at half strength and disappears.
qreal hairlineWidth(const QWidget* widget);

// The application's font at a design size: one design point is one logical pixel.
QFont font(qreal points, QFont::Weight weight = QFont::Normal);

// Repaints the widget whenever the appearance (or an override) changes.
void followAppearance(QWidget* widget);

// Fills rect with a page's surface, laid over the window's background where the surface is
// not opaque. The result is opaque: a widget painted so may claim WA_OpaquePaintEvent.
void paintSurface(QPainter& painter, const QRect& rect, const QWidget* widget);

// True while the widget has focus that arrived from the keyboard, so a ring should show.
bool showsFocusRing(const QWidget* widget);
// The keyboard focus ring of the painted controls, just inside rect.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* widget);
// A control whose ring another widget draws round it (a frameless field in its island):
// the host repaints as the control's focus changes, and a reader of the screen finds the
// ring there.
void setFocusRingHost(QWidget* control, QWidget* host);
QWidget* focusRingHost(const QWidget* control);
// A frameless field with no box of its own is marked by a line of the ring's colour along
// its foot, drawn over it.
void underlineFramelessField(QWidget* control);
// That line along the foot of rect, while the widget shows its ring.
void paintFocusUnderline(QPainter& painter, const QRectF& rect, const QWidget* widget);

// Keeps a plain widget's text colour (a QLabel's, say) on a token in every appearance.
void bindForeground(QWidget* widget, const ThemeColor& color);

// Containers that are buttons (rows, cards) give their children ordinary window colours
// instead of button colours.
void useWindowRoles(QWidget* widget);

// A button's text shown verbatim: an "&" stays an ampersand instead of making an
// Alt mnemonic shortcut, and assistive tools read the text as given.
void setPlainButtonText(QAbstractButton* button, const QString& text);
QString plainButtonText(const QAbstractButton* button);
// The text of a menu entry made from data (a name, a category): "&" stays an ampersand
// instead of making a mnemonic, and a tab, which would start the shortcut column, is a space.
QString menuText(const QString& text);

// Return and Enter click the button too, as Space does, like a platform push button.
void activateOnEnter(QAbstractButton* button);

// Straight blend of two colours, t from 0 (a) to 1 (b); for animated state changes.
QColor mix(const QColor& a, const QColor& b, qreal t);

// The contrast ratio of two colours (relative luminance, 1 to 21); a translucent colour is
// taken over the other one.
qreal contrastRatio(const QColor& over, const QColor& under);
// An edge that stays visible: where `edge` over `under` leaves a contrast under 1.2:1 in the
// light appearance, the hairline colour the shell uses (`line()`); else `edge` itself.
QColor visibleEdge(const QColor& edge, const QColor& under, const QWidget* widget);

// The same with letter tracking in design points.
QFont trackedFont(qreal points, QFont::Weight weight, qreal tracking);

// Off when WORKLOOM_TEST_ANIMATIONS=off: state changes jump to their end and no timer runs.
bool animationsEnabled();
} // namespace ThemeV2

enum class AppAppearance
{
    system,
    light,
    dark
};

template <>
struct EnumTraits<AppAppearance>
{
    static constexpr std::array<EnumCase<AppAppearance>, 3> cases{{
        {AppAppearance::system, u"system"},
        {AppAppearance::light, u"light"},
        {AppAppearance::dark, u"dark"},
    }};
};

// The user's appearance choice, kept in the preference "mac_appearance", and the scheme it
// resolves to. Every themed widget repaints on changed(); write the choice through here so
// they hear about it.
class MacAppearance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacAppearance)

public:
    static constexpr QLatin1StringView settingsKey{"mac_appearance"};

    // Reads the choice from the application's default Preferences.
    explicit MacAppearance(QObject* parent = nullptr);
    ~MacAppearance() override;

    // The instance themed widgets follow; created on first use, lives for the process.
    static MacAppearance& shared();

    // The stored text as it is ("dark" when absent), valid or not.
    QString appearanceRaw() const { return m_raw; }
    // None when the stored text is not one of the three choices.
    std::optional<AppAppearance> appearance() const;
    void setAppearanceRaw(const QString& raw);
    void setAppearance(AppAppearance appearance);

    // "system" follows the system; any unknown text counts as dark.
    ColorScheme effectiveScheme() const;
    // The system's appearance: the desktop portal's colour-scheme setting where it states
    // one, else inferred from the application palette's window colour.
    static ColorScheme systemScheme();
    // The portal's stated preference; none when there is no portal or it states none.
    std::optional<ColorScheme> portalScheme() const { return m_portalScheme; }

    // Reads the desktop portal's "org.freedesktop.appearance" "color-scheme" setting on the
    // session bus and follows its changes (Qt 6.4 has no colour-scheme query of its own).
    void followDesktopPortal();

    // Tells every themed widget to repaint (appearance overrides use this too).
    void notifyChanged();

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DesktopPortalListener;
    void setPortalValue(const QVariant& value);

    QString m_raw;
    std::optional<ColorScheme> m_portalScheme;
    bool m_followingPortal = false;
};
