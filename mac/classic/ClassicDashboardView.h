#pragma once

#include <QPointer>
#include <QWidget>

class ClassicDashboardModel;
class ClassicNavigator;
class DashboardAlertTicker;
class DashboardPanel;
class DashKPI;
class DashWrenBar;
class QLabel;
class QScrollArea;

// The classic layout's home screen: the greeting and the day's summary, four figures, the
// alert ticker, the Tasks, Studio, Money and Clients panels and the assistant bar, redrawn
// from the stores whenever one changes. The "+" buttons and the bar switch the section
// through the navigator, and do nothing without one; the rows go through the router.
class ClassicDashboardView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicDashboardView)

public:
    ClassicDashboardView(ClassicDashboardModel& model, ClassicNavigator* navigator,
                         QWidget* parent = nullptr);
    ~ClassicDashboardView() override;

    ClassicDashboardModel& model() const { return m_model; }
    DashboardAlertTicker* ticker() const { return m_ticker; }
    QList<DashKPI*> figures() const { return m_figures; }
    QList<DashboardPanel*> panels() const { return m_panels; }
    DashWrenBar* wrenBar() const { return m_bar; }
    QScrollArea* scrollArea() const { return m_scroll; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void navigate(const QString& section);

    ClassicDashboardModel& m_model;
    QPointer<ClassicNavigator> m_navigator;
    QScrollArea* m_scroll;
    QLabel* m_greeting = nullptr;
    QLabel* m_subtitle = nullptr;
    QList<DashKPI*> m_figures;
    DashboardAlertTicker* m_ticker = nullptr;
    QList<DashboardPanel*> m_panels;
    DashWrenBar* m_bar = nullptr;
};
