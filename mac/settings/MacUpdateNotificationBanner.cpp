/*
 * Builds and paints a small floating plate that offers a newer release. The texts and the release
 * handed to the view button are taken once in the constructor, while visibility follows the
 * checker's stateChanged signal through refresh(). Both buttons only call the checker: one asks it
 * to open the page, the other to record the dismissal, whose signal then hides the widget. The
 * checker is held by reference and must outlive the banner's use of it.
 */
#include "settings/MacUpdateNotificationBanner.h"

#include "settings/MacUpdateChecker.h"
#include "settings/SettingsText.h"
#include "settings/SettingsWidgets.h"
#include "ui/SymbolButton.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Room around the plate for its soft shadow.
constexpr int shadowRoom = 14;
} // namespace

MacUpdateNotificationBanner::MacUpdateNotificationBanner(MacUpdateChecker& checker, QWidget* parent)
    : QWidget(parent)
    , m_checker(checker)
{
    setObjectName(u"updateBanner"_s);
    ThemeV2::followAppearance(this);
    const MacUpdateChecker::AvailableRelease release =
        checker.availableRelease().value_or(MacUpdateChecker::AvailableRelease{});
    // One element for assistive tools, its children inside.
    setAccessibleName(SettingsText::bannerTitle(release.version));
    auto* row = new QHBoxLayout(this);
    // The margins include the shadow room because the plate is painted inside the widget: 14 + 14
    // = 28 on the left puts the content 14 points in from the plate's edge.
    row->setContentsMargins(shadowRoom + 14, shadowRoom + 12, shadowRoom + 10, shadowRoom + 12);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcon::pixmap(u"arrow.down.circle.fill", 20,
                                       ThemeV2::accent().resolved(this), devicePixelRatioF()));
    row->addWidget(icon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* title = settingsLabel(SettingsText::bannerTitle(release.version), 13, QFont::DemiBold,
                                  ThemeV2::text1(), this);
    title->setObjectName(u"bannerTitle"_s);
    lines->addWidget(title);
    lines->addWidget(
        settingsLabel(SettingsText::bannerCaption(), 11, QFont::Normal, ThemeV2::text3(), this));
    row->addLayout(lines);
    PlateButton::Look look;
    look.points = 12;
    look.weight = QFont::DemiBold;
    look.text = ThemeV2::black();
    look.fill = ThemeV2::accent();
    look.padding = {12, 6, 12, 6};
    auto* view = new PlateButton(SettingsText::bannerView(), look, this);
    view->setObjectName(u"viewUpdateButton"_s);
    // The lambda keeps its own copy of the release, which the checker compares with its current
    // one before it opens anything.
    connect(view, &QAbstractButton::clicked, this,
            [this, release] { m_checker.openDownloadPage(release); });
    row->addWidget(view);
    auto* close = new SymbolButton(u"xmark"_s, 11, ThemeV2::text3(), this);
    close->setObjectName(u"dismissBannerButton"_s);
    close->setToolTip(SettingsText::bannerDismiss());
    close->setAccessibleName(SettingsText::bannerDismiss());
    connect(close, &QAbstractButton::clicked, this, [this] { m_checker.dismissBanner(); });
    row->addWidget(close);
    connect(&checker, &MacUpdateChecker::stateChanged, this, &MacUpdateNotificationBanner::refresh);
    setAttribute(Qt::WA_TranslucentBackground);
    // Taken after every child is in the layout, since the hint is computed from them.
    setFixedSize(sizeHint());
    refresh();
}

MacUpdateNotificationBanner::~MacUpdateNotificationBanner() = default;

void MacUpdateNotificationBanner::refresh()
{
    setVisible(m_checker.availableRelease().has_value() && !m_checker.isBannerDismissed());
}

void MacUpdateNotificationBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The plate sits above the middle: its top edge is 8 points from the widget's and its bottom
    // edge 20, which leaves more room below for the shadow.
    const QRectF plateBox =
        QRectF(rect()).adjusted(shadowRoom, shadowRoom - 6, -shadowRoom, -shadowRoom - 6);
    // A soft black shadow, 10 points down.
    for (int i = shadowRoom; i >= 1; i -= 2) {
        // Seven overlapping rings, from 14 points out to 2, darken towards the plate. The
        // outermost gets an alpha of 0.68, cut to 0, and the innermost 8.84, cut to 8.
        QPainterPath ring;
        ring.addRoundedRect(plateBox.translated(0, 8).adjusted(-i, -i, i, i), 14 + i, 14 + i);
        p.fillPath(ring, QColor(0, 0, 0,
                                int(255 * 0.28 / (shadowRoom / 2.0)
                                    * (1.0 - double(i) / (shadowRoom + 1)))));
    }
    QPainterPath plate;
    plate.addRoundedRect(plateBox, 14, 14);
    const ThemeColor surface(Qt::white, QColor::fromRgbF(0.055f, 0.066f, 0.055f));
    // Painted after the rings to cover the part of them that lies under the plate.
    p.fillPath(plate, surface.resolved(this));
    p.setPen(QPen(ThemeV2::accent().at(0.32).resolved(this), ThemeV2::hairlineWidth(this)));
    p.drawPath(plate);
}
