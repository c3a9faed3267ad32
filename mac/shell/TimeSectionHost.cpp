#include "shell/TimeSectionHost.h"

#include "shell/ShellStores.h"
#include "stores/MoneyAuditLog.h"
#include "tasks/MacTimeV2.h"
#include "tasks/TimeText.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"

#include <QFutureWatcher>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TimeSectionHost::TimeSectionHost(ShellStores& stores, QWidget* parent)
    : QWidget(parent)
    , m_stores(stores)
{
    setObjectName(u"timeScreenHost"_s);
    // It fills every pixel of its own, loading or not: what lies under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Asked before the read is begun here, so a read still to do always shows the loading
    // text first, however soon it ends.
    if (stores.timeEntriesRead().isFinished()) {
        showEntries();
        return;
    }
    m_loading = new QLabel(TimeText::loadingEntries(), this);
    m_loading->setObjectName(u"timeLoadingLabel"_s);
    m_loading->setTextFormat(Qt::PlainText);
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setFont(ThemeV2::font(13));
    ThemeV2::bindForeground(m_loading, ThemeV2::text3());
    column->addWidget(m_loading);
    auto* read = new QFutureWatcher<void>(this);
    connect(read, &QFutureWatcherBase::finished, this, [this, read] {
        read->deleteLater();
        // Cancelled: the stores are going, and this section with them.
        if (!read->isCanceled())
            showEntries();
    });
    read->setFuture(stores.timeEntriesRead());
    stores.beginReadingTimeEntries();
}

TimeSectionHost::~TimeSectionHost()
{
    // Closed on screen (the window going): hidden first, it has dropped the request already.
    if (isVisible())
        dropTimerRequest();
}

void TimeSectionHost::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window comes back to the same section; leaving it is another matter.
    if (!event->spontaneous())
        dropTimerRequest();
}

void TimeSectionHost::dropTimerRequest()
{
    // The timer asked for with the section waits for its entries, not for a later visit:
    // once the section is left, the request goes with it.
    m_stores.router.setTimerRequested(false);
}

void TimeSectionHost::showEntries()
{
    ShellStores& s = m_stores;
    m_screen = new MacTimeV2(TimeSectionStores{s.timeStore(), s.clientStore, s.invoiceStore,
                                               s.settingsStore, s.router, MoneyAuditLog::shared(),
                                               s.preferences, s.clock},
                             s.dialogs, this);
    layout()->addWidget(m_screen);
    if (m_loading) {
        delete m_loading;
        m_loading = nullptr;
        m_screen->show();
    }
}

void TimeSectionHost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::surface().resolved(this));
}
