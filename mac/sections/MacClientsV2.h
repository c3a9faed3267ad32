#pragma once

#include <QPointer>
#include <QWidget>

class ClientsModel;
class Clock;
class DialogService;
class MacClientFormSheet;
class QListView;
class QScrollArea;
class QStackedLayout;
class SearchFieldV2;

// The Clients section: the searchable list ranked by paid total on the left, the shown
// client's figures and linked records on the right.
class MacClientsV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacClientsV2)

public:
    MacClientsV2(ClientsModel& model, DialogService& dialogs, const Clock& clock,
                 QWidget* parent = nullptr);
    ~MacClientsV2() override;

    ClientsModel& model() const { return m_model; }
    QListView* listView() const { return m_list; }
    // The edit sheet while it is open.
    MacClientFormSheet* editSheet() const;

    void editShown();
    void deleteShown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* emptyState();
    void rebuildDetail();
    void letPaneGo();

    ClientsModel& m_model;
    DialogService& m_dialogs;
    const Clock& m_clock;
    SearchFieldV2* m_search;
    QListView* m_list;
    QStackedLayout* m_detailStack;
    QWidget* m_empty = nullptr;
    QScrollArea* m_detailScroll;
    // The scroll area's widget for good; the shown client's pane is the one widget in it.
    QWidget* m_paneHost;
    QPointer<QWidget> m_pane;
    QPointer<MacClientFormSheet> m_sheet;
};
