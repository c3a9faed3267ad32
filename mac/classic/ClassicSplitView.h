#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class MacNavRouter;
class QListWidget;
class QStackedWidget;

// The dashboard's way to switch the split view's section; absent where the dashboard is
// shown for a section the sidebar does not list, so its buttons then do nothing.
class ClassicNavigator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicNavigator)

public:
    using QObject::QObject;
    ~ClassicNavigator() override;

    void navigate(const QString& section) { Q_EMIT navigated(section); }

Q_SIGNALS:
    void navigated(const QString& section);
};

// Makes the screen of a section for the split view's detail area; the shell, which links
// every section, supplies it. "Dashboard" and any unknown name get the dashboard; only the
// sidebar's own Dashboard passes a navigator.
class ClassicScreens
{
public:
    virtual ~ClassicScreens();
    virtual QWidget* createScreen(const QString& section, ClassicNavigator* navigator,
                                  QWidget* parent) = 0;
};

// The classic layout of the main window: a sidebar of section names beside the chosen
// section's screen, which is made afresh each time the section changes.
class ClassicSplitView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicSplitView)

public:
    static QStringList sections();

    ClassicSplitView(ClassicScreens& screens, MacNavRouter& router, QWidget* parent = nullptr);
    ~ClassicSplitView() override;

    QString selectedSection() const { return m_selected; }
    void setSelectedSection(const QString& section);
    QListWidget* sidebar() const { return m_sidebar; }
    QWidget* currentScreen() const;

Q_SIGNALS:
    void selectedSectionChanged(const QString& section);
    // A section request from the router was taken (the host closes its palette).
    void sectionRequestTaken();

private:
    void rebuildDetail();
    void syncSidebar();
    void takeRouterRequest();

    ClassicScreens& m_screens;
    MacNavRouter& m_router;
    QListWidget* m_sidebar;
    QStackedWidget* m_detail;
    ClassicNavigator* m_navigator;
    QString m_selected;
};
