/*
 * Shows a sidebar of section names beside one screen at a time, with m_selected as the record of
 * what is chosen. Sidebar clicks, the navigator's signal and router requests all end in
 * setSelectedSection, which stores the name, moves the highlight, replaces the screen and only
 * then emits selectedSectionChanged. The screens object and the router are held by reference, so
 * both have to outlive this widget.
 */
#include "classic/ClassicSplitView.h"

#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "ui/MacNavRouter.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPalette>
#include <QSignalBlocker>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

ClassicNavigator::~ClassicNavigator() = default;

ClassicScreens::~ClassicScreens() = default;

// The order here is the order of the sidebar rows, and rebuildDetail uses the same list to tell a
// listed section from an unknown one.
QStringList ClassicSplitView::sections()
{
    return {ClassicText::dashboardSection(), ClassicText::tasksSection(),
            ClassicText::studioSection(),    ClassicText::moneySection(),
            ClassicText::clientsSection(),   ClassicText::calendarSection(),
            ClassicText::wrenSection(),      ClassicText::settingsSection()};
}

ClassicSplitView::ClassicSplitView(ClassicScreens& screens, MacNavRouter& router, QWidget* parent)
    : QWidget(parent)
    , m_screens(screens)
    , m_router(router)
    , m_sidebar(new QListWidget(this))
    , m_detail(new QStackedWidget(this))
    , m_navigator(new ClassicNavigator(this))
    , m_selected(ClassicText::dashboardSection())
{
    setObjectName(u"classicSplitView"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar->setObjectName(u"classicSidebarListWidget"_s);
    m_sidebar->setAccessibleName(u"Sections"_s);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setFixedWidth(200);
    const auto spacer = [this](int height) {
        auto* item = new QListWidgetItem(m_sidebar);
        // A spacer cannot be selected and carries no user data, so its tag reads as an empty
        // string and both handlers below ignore it. Because spacers take up rows, a row number is
        // not an index into sections().
        item->setFlags(Qt::NoItemFlags);
        item->setSizeHint(QSize(0, height));
    };
    spacer(80);
    const QStringList names = sections();
    for (const QString& name : names) {
        if (name == ClassicText::settingsSection())
            spacer(24);
        auto* item = new QListWidgetItem(name, m_sidebar);
        item->setData(Qt::UserRole, name);
        item->setSizeHint(QSize(0, 28));
    }
    // One click on a new row can reach both this handler and the next; the second call finds the
    // section already selected and does nothing.
    connect(m_sidebar, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString tag = item->data(Qt::UserRole).toString();
        if (!tag.isEmpty())
            setSelectedSection(tag);
    });
    connect(m_sidebar, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item, QListWidgetItem*) {
                if (!item)
                    return;
                const QString tag = item->data(Qt::UserRole).toString();
                if (!tag.isEmpty())
                    setSelectedSection(tag);
            });
    row->addWidget(m_sidebar);
    row->addWidget(m_detail, 1);
    // The list's own palette stays light in the dark appearance; it follows the theme instead.
    const auto colourSidebar = [this] {
        QPalette palette = m_sidebar->palette();
        const QColor surface = ThemeV2::surface().resolved(m_sidebar);
        palette.setColor(QPalette::Base, surface);
        palette.setColor(QPalette::Window, surface);
        palette.setColor(QPalette::Text, ClassicTheme::textPrimary().resolved(m_sidebar));
        palette.setColor(QPalette::Highlight, ClassicTheme::accent().resolved(m_sidebar));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        m_sidebar->setPalette(palette);
    };
    colourSidebar();
    connect(&MacAppearance::shared(), &MacAppearance::changed, m_sidebar, colourSidebar);

    connect(m_navigator, &ClassicNavigator::navigated, this, &ClassicSplitView::setSelectedSection);
    connect(&m_router, &MacNavRouter::requestedSectionChanged, this,
            &ClassicSplitView::takeRouterRequest);
    // m_selected starts at the dashboard, so that screen is built first; a request the router
    // already holds then replaces it.
    syncSidebar();
    rebuildDetail();
    takeRouterRequest();
}

ClassicSplitView::~ClassicSplitView() = default;

// Choosing the section already shown returns early, which keeps its screen and that screen's
// state.
void ClassicSplitView::setSelectedSection(const QString& section)
{
    if (section == m_selected)
        return;
    m_selected = section;
    syncSidebar();
    rebuildDetail();
    Q_EMIT selectedSectionChanged(section);
}

QWidget* ClassicSplitView::currentScreen() const
{
    return m_detail->currentWidget();
}

void ClassicSplitView::syncSidebar()
{
    // Without the blocker, setCurrentItem would emit currentItemChanged and call
    // setSelectedSection from inside the update.
    const QSignalBlocker blocker(m_sidebar);
    m_sidebar->clearSelection();
    // Starting from no current row leaves nothing highlighted when m_selected is not in the list.
    m_sidebar->setCurrentItem(nullptr);
    for (int i = 0; i < m_sidebar->count(); ++i) {
        QListWidgetItem* item = m_sidebar->item(i);
        if (item->data(Qt::UserRole).toString() == m_selected) {
            m_sidebar->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

void ClassicSplitView::rebuildDetail()
{
    // The old screen goes, so its view state starts afresh when its section is chosen again.
    while (QWidget* old = m_detail->currentWidget()) {
        m_detail->removeWidget(old);
        // The old screen may be the one whose button asked for the change, so deletion waits for
        // the event loop; deleting it at once would destroy it while its handler still runs.
        old->deleteLater();
    }
    const bool listed = sections().contains(m_selected);
    // An unlisted name such as "Reports" gives listed false and dashboard true, so the dashboard
    // is made, but m_selected is still "Reports" and the navigator passed is null.
    const bool dashboard = !listed || m_selected == ClassicText::dashboardSection();
    const QString section = dashboard ? ClassicText::dashboardSection() : m_selected;
    QWidget* screen = m_screens.createScreen(
        section, m_selected == ClassicText::dashboardSection() ? m_navigator : nullptr, m_detail);
    if (screen) {
        m_detail->addWidget(screen);
        m_detail->setCurrentWidget(screen);
    }
}

void ClassicSplitView::takeRouterRequest()
{
    const std::optional<QString> requested = m_router.requestedSection();
    if (!requested)
        return;
    // Cleared before selecting, so a request is used once; if clearing signals a change, the
    // nested call finds no value and returns.
    m_router.setRequestedSection(std::nullopt);
    setSelectedSection(*requested);
    // Emitted even when the requested section was already showing, a case in which
    // selectedSectionChanged stays silent.
    Q_EMIT sectionRequestTaken();
}
