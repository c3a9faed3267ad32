#pragma once

#include "models/MoneyRecords.h"
#include "ui/UnsavedWork.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class CapsMeta;
class Clock;
class ComposerChip;
class ComposerFooter;
class DialogService;
class ExpenseReceiptZone;
class ExpenseStore;
class MacComposerTitleFieldV2;
class MacNavRouter;
class MoneyAuditLog;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMimeData;
class QUrl;
class SettingsStore;

struct ExpenseComposerServices
{
    ExpenseStore& expenses;
    SettingsStore& settings;
    MacNavRouter& router;
    MoneyAuditLog& audit;
    DialogService& dialogs;
    const Clock& clock;
    // Where receipts are copied to and the only folder "View" opens from.
    QString receiptsFolder;
};

// Records a new expense, or changes or deletes one: amount, description, category with its
// HMRC box, the day, the business flag and a receipt file dropped anywhere on the form or
// chosen in an open panel.
class MacExpenseComposer final : public QWidget, public UnsavedWork
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacExpenseComposer)

public:
    MacExpenseComposer(const ExpenseComposerServices& services, std::optional<Expense> editing,
                       const QTimeZone& zone = QTimeZone::systemTimeZone(),
                       const QLocale& locale = QLocale(), QWidget* parent = nullptr);
    ~MacExpenseComposer() override;

    // Text typed since the form was filled.
    bool hasUnsavedWork() const override { return m_typed.changed(this); }

    bool isEditing() const { return m_editing.has_value(); }
    double amount() const;
    bool canSave() const;
    Date resolvedDate() const;
    // Adds or updates the expense; nothing while the amount or description is refused.
    void save();
    // Editing only: deletes the stored expense at once.
    void deleteEditing();

    Expense::ExpenseCategory category() const { return m_category; }
    void setCategory(Expense::ExpenseCategory category);
    int daySelection() const { return m_daySelection; }
    bool isBusiness() const { return m_isBusiness; }
    std::optional<QString> receiptPath() const { return m_receiptPath; }
    bool isDropTargeted() const { return m_dropTargeted; }

    // Copies the file into the receipts folder and attaches the copy (Choose… and drops).
    void attachReceipt(const QUrl& file);
    void chooseReceipt();
    void viewReceipt();

signals:
    // After a save or a delete: the host closes the composer.
    void done();
    // Cancel: the host closes the composer once the user agrees to drop what was typed.
    void cancelRequested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCategoryRow();
    void buildDayRow();
    void loadEditing();
    void setDaySelection(int selection);
    void setBusiness(bool business);
    void setDropTargeted(bool targeted);
    void refresh();
    void showCategoryMenu();
    // The form's values over `expense`: what a save stores.
    Expense withFormValues(Expense expense, const QString& title, double amount) const;
    void saveEdit(const QString& title, double amount, const QString& symbol);
    void saveNew(const QString& title, double amount, const QString& symbol);
    // Drags that carry URLs belong to the form, wherever on it they hover.
    bool handleDrag(QEvent* event);
    // False when the drop is refused: it names no local file.
    bool handleDrop(const QMimeData* mime);

    ExpenseComposerServices m_services;
    std::optional<Expense> m_editing;
    QTimeZone m_zone;
    QLocale m_locale;

    Expense::ExpenseCategory m_category = Expense::ExpenseCategory::software;
    int m_daySelection = 1;
    bool m_isBusiness = true;
    std::optional<QString> m_receiptPath;
    bool m_dropTargeted = false;
    // The day text an edited expense was loaded with: saved unchanged, the stored date keeps
    // its year.
    QString m_loadedDayText;

    MacComposerTitleFieldV2* m_amount = nullptr;
    QLabel* m_amountError = nullptr;
    QLineEdit* m_title = nullptr;
    QAbstractButton* m_categoryButton = nullptr;
    CapsMeta* m_hmrcBox = nullptr;
    ComposerChip* m_todayChip = nullptr;
    ComposerChip* m_yesterdayChip = nullptr;
    QLineEdit* m_customDay = nullptr;
    QWidget* m_dayRow = nullptr;
    QAbstractButton* m_businessToggle = nullptr;
    ExpenseReceiptZone* m_receipt = nullptr;
    QLabel* m_saveError = nullptr;
    ComposerFooter* m_footer = nullptr;
    TypedTextBaseline m_typed;
};
