#include "ui/GuardedSheet.h"

#include "ui/UnsavedWork.h"

GuardedSheet::GuardedSheet(DialogService& dialogs, QWidget* parent)
    : QDialog(parent)
    , m_dialogs(dialogs)
{}

GuardedSheet::~GuardedSheet() = default;

void GuardedSheet::reject()
{
    UnsavedWorkGuard::confirmLeave(this, m_dialogs, this, [this] { dismiss(); });
}

void GuardedSheet::dismiss()
{
    // done() closes without sending the close event that would come back here.
    done(QDialog::Rejected);
}
