#pragma once

#include <QWidget>

class ClassicClientListModel;
class ClassicClientsModel;
class ClientDetailPanel;
class DialogService;
class QLabel;
class QListView;
class QStackedWidget;
class SearchFieldV2;
struct ClassicClientsEnvironment;

// The classic layout's Clients screen: the searched list of clients on the left, the selected
// client's profile on the right, the client form for adding and editing.
class MacClientsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacClientsScreen)

public:
    MacClientsScreen(ClassicClientsModel& model, DialogService& dialogs, QWidget* parent = nullptr);
    ~MacClientsScreen() override;

    ClassicClientsModel& model() const { return m_model; }
    QListView* listView() const { return m_list; }
    ClientDetailPanel* detailPanel() const { return m_panel; }

    void openAddSheet();
    void openEditSheet();

Q_SIGNALS:
    // A client's mail address or website, validated, to open with the desktop's handler.
    void urlRequested(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshList();
    void refreshDetail();
    QWidget* buildLeftPanel();

    ClassicClientsModel& m_model;
    DialogService& m_dialogs;
    ClassicClientListModel* m_listModel;
    QLabel* m_count = nullptr;
    SearchFieldV2* m_search = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QListView* m_list = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    ClientDetailPanel* m_panel = nullptr;
    bool m_shownOnce = false;
};
