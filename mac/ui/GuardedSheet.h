#pragma once

#include <QDialog>

class DialogService;

// A sheet that may hold typed work (its own fields, or an editor it shows). Every way out that
// rejects it (Escape, Cancel, its close button, a close from outside) goes through
// UnsavedWorkGuard first; saving closes with accept(), and dismiss() closes without asking
// where the caller already decided.
class GuardedSheet : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GuardedSheet)

public:
    explicit GuardedSheet(DialogService& dialogs, QWidget* parent = nullptr);
    ~GuardedSheet() override;

    // Asks "Discard your changes?" when something in the sheet holds unsaved work; rejects
    // at once otherwise, or once the user chose Discard.
    void reject() override;
    // Closes as rejected, asking nothing.
    void dismiss();

protected:
    DialogService& dialogs() const { return m_dialogs; }

private:
    DialogService& m_dialogs;
};
