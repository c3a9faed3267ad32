#include "ui/DialogService.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

DialogService::~DialogService() = default;

namespace {

// Calls `done` only while the caller's context (if any) still lives.
template <typename Done>
auto guarded(QObject* context, Done done)
{
    return [hasContext = context != nullptr, guard = QPointer<QObject>(context),
            done = std::move(done)](auto&&... args) {
        if ((hasContext && !guard) || !done)
            return;
        done(std::forward<decltype(args)>(args)...);
    };
}

QMessageBox::Icon iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::information:
        return QMessageBox::Information;
    case MessageKind::warning:
        return QMessageBox::Warning;
    case MessageKind::critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QMessageBox* messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                        const QString& text)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

QFileDialog* fileDialog(QWidget* parent, const FileRequest& request, QFileDialog::AcceptMode mode)
{
    auto* dialog = new QFileDialog(parent, request.title, request.suggestedPath, request.filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog;
}

void runFileDialog(QFileDialog* dialog, QObject* context,
                   std::function<void(const QString& path)> chosen)
{
    auto answer = guarded(context, std::move(chosen));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList files = dialog->selectedFiles();
        answer(result == QDialog::Accepted && !files.isEmpty() ? files.constFirst() : QString());
    });
    dialog->open();
}

} // namespace

void QtDialogService::message(QWidget* parent, MessageKind kind, const QString& title,
                              const QString& text, QObject* context, std::function<void()> closed)
{
    QMessageBox* box = messageBox(parent, iconFor(kind), title, text);
    box->addButton(QMessageBox::Ok);
    QObject::connect(box, &QMessageBox::finished, box,
                     [answer = guarded(context, std::move(closed))](int) { answer(); });
    box->open();
}

void QtDialogService::confirm(QWidget* parent, const ConfirmRequest& request, QObject* context,
                              std::function<void(bool confirmed)> answered)
{
    QMessageBox* box =
        messageBox(parent, request.destructive ? QMessageBox::Warning : QMessageBox::Question,
                   request.title, request.text);
    QPushButton* yes = box->addButton(
        request.confirmLabel.isEmpty() ? u"OK"_s : request.confirmLabel,
        request.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* no = box->addButton(
        request.cancelLabel.isEmpty() ? u"Cancel"_s : request.cancelLabel, QMessageBox::RejectRole);
    box->setDefaultButton(request.destructive ? no : yes);
    box->setEscapeButton(no);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, yes, answer = guarded(context, std::move(answered))](int) {
                         answer(box->clickedButton() == yes);
                     });
    box->open();
}

void QtDialogService::openFile(QWidget* parent, const FileRequest& request, QObject* context,
                               std::function<void(const QString& path)> chosen)
{
    runFileDialog(fileDialog(parent, request, QFileDialog::AcceptOpen), context, std::move(chosen));
}

void QtDialogService::saveFile(QWidget* parent, const FileRequest& request, QObject* context,
                               std::function<void(const QString& path)> chosen)
{
    runFileDialog(fileDialog(parent, request, QFileDialog::AcceptSave), context, std::move(chosen));
}
