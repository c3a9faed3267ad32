/*
 * Lays out one centred column of orb, spinner and caption, all in the constructor; nothing here
 * starts or follows the session check itself.
 */
#include "shell/MacSessionResolutionView.h"

#include "ui/WrenOrbV2.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MacSessionResolutionView::MacSessionResolutionView(QWidget* parent)
    : BackdropPane(parent)
{
    setObjectName(u"sessionResolutionView"_s);
    setAccessibleName(u"Checking your account"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(18);
    // This stretch and the equal one after the caption share the spare height, so the column stays
    // in the vertical middle at any window size.
    outer->addStretch(1);
    auto* orb = new WrenOrbV2(54, WrenOrbV2::OrbMode::idle, this);
    orb->setFixedSize(138, 118);
    outer->addWidget(orb, 0, Qt::AlignHCenter);
    outer->addWidget(new ActivitySpinner(this), 0, Qt::AlignHCenter);
    QLabel* caption =
        themedLabel(u"Checking your account…"_s, 12, QFont::Medium, ThemeV2::text3(), this);
    caption->setObjectName(u"checkingLabel"_s);
    outer->addWidget(caption, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

MacSessionResolutionView::~MacSessionResolutionView() = default;
