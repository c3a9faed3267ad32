#pragma once

#include "bank/InboxList.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class DialogService;
class QLabel;
class QListView;
class QStackedLayout;
class SturdyButton;
class WrenOrbV2;

// The reconcile inbox: upload a statement, then file each line with one click (match money in
// to an unpaid invoice or book it as other income, file money out under a category, ignore),
// and put handled lines back with Undo. Self-contained, so the Money section can host it.
class MacReconcileInbox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacReconcileInbox)

public:
    MacReconcileInbox(ReconcileInboxModel& model, DialogService& dialogs,
                      QWidget* parent = nullptr);
    ~MacReconcileInbox() override;

    ReconcileInboxModel& model() const { return m_model; }
    InboxListView* listView() const { return m_list; }
    InboxListModel* listModel() const { return m_rows; }
    // The menu a click or a key opened last, while its list lies open in the window.
    QMenu* openMenu() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // After one line's action: its row alone moves or changes where it can.
    void refreshLine(const QUuid& id);
    void refreshRows(const std::optional<QUuid>& line);
    void upload();
    void partClicked(const QUuid& lineId, InboxRowGeometry::Part part, const QRect& at);
    // Opens the menu under a part of a row (in the list's viewport).
    void popUp(QMenu* menu, const QRect& part);
    void addMatchEntries(QMenu* menu, const BankTransaction& line);
    void addCategoryEntries(QMenu* menu, const BankTransaction& line);
    // Books a line other than as a match; a line of the amount of a paid invoice that no line
    // records yet first asks whether it is that invoice's payment (then it is tied instead).
    void bookAfterAsking(const BankTransaction& line, const QString& choice,
                         std::function<void(ReconcileInboxModel&)> book);
    void categorise(Expense::ExpenseCategory category, const BankTransaction& line);
    // The Menu key's route: every action of a line in one menu, under the part the keys are on.
    void showRowActions(const QUuid& lineId, const QRect& at);

    ReconcileInboxModel& m_model;
    DialogService& m_dialogs;
    QStackedLayout* m_pages = nullptr;
    WrenOrbV2* m_orb = nullptr;
    QLabel* m_emptyError = nullptr;
    QLabel* m_emptyProgress = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_progress = nullptr;
    InboxListView* m_list = nullptr;
    InboxListModel* m_rows = nullptr;
    InboxRowDelegate* m_delegate = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_menuLayer;
    // Whether the last action on a line came from the keys rather than the pointer.
    bool m_keysActed = false;
};
