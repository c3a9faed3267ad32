/*
 * An otherwise invisible button laid over a result card that is painted elsewhere: it keeps its
 * own copy of the card's content, takes the focus and the clicks, and draws nothing except a focus
 * ring.
 */
#include "wren/WrenCardButton.h"

#include "chat/MacWrenInvoiceResult.h"
#include "chat/ResultCardAccess.h"
#include "ui/MacThemeV2.h"

#include <QPainter>

using namespace Qt::StringLiterals;

WrenCardButton::WrenCardButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_content(std::make_unique<ResultCardContent>())
{
    ResultCardAccess::markCard(this);
    setObjectName(u"resultCardButton"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ThemeV2::activateOnEnter(this);
}

WrenCardButton::~WrenCardButton() = default;

const ResultCardContent& WrenCardButton::content() const
{
    return *m_content;
}

// Replaces the copy held here and asks the widget two levels up to repaint, so a button that has a
// parent must have a grandparent too.
void WrenCardButton::setContent(const ResultCardContent& content)
{
    *m_content = content;
    setEnabled(content.found);
    setAccessibleName(content.accessibleName);
    // The list draws the card; a change of its record repaints it there.
    if (parentWidget())
        parentWidget()->parentWidget()->update();
}

void WrenCardButton::paintEvent(QPaintEvent*)
{
    if (!ThemeV2::showsFocusRing(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ThemeV2::paintFocusRing(p, rect(), MacWrenResultCards::radius, this);
}
