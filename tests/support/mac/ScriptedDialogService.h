#pragma once

#include "ui/DialogService.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

// Dialogs answered in advance: each request takes the next queued answer (confirmations
// default to "cancel", choices to a dismissal, and file dialogs to a cancelled choice when none is
// queued) and is recorded, so a test can check the texts a user would have read. Answers arrive on
// the next turn of the event loop, as a real dialog's would.
class ScriptedDialogService final : public DialogService
{
public:
    struct Shown
    {
        QString kind; // "message", "confirm", "choose", "open" or "save"
        QString title;
        QString text;
        ConfirmRequest confirm;
        FileRequest file;
        ChoiceRequest choice;
    };

    void setNextConfirmation(bool confirmed) { m_confirmations.push_back(confirmed); }
    void setNextFile(const QString& path) { m_files.push_back(path); }
    void setNextChoice(ChoiceAnswer answer) { m_choices.push_back(answer); }

    const QList<Shown>& shown() const { return m_shown; }
    std::optional<Shown> last() const;
    void clear() { m_shown.clear(); }

    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                 QObject* context = nullptr, std::function<void()> closed = {}) override;
    void confirm(QWidget* parent, const ConfirmRequest& request, QObject* context,
                 std::function<void(bool confirmed)> answered) override;
    void choose(QWidget* parent, const ChoiceRequest& request, QObject* context,
                std::function<void(ChoiceAnswer answer)> answered) override;
    void openFile(QWidget* parent, const FileRequest& request, QObject* context,
                  std::function<void(const QString& path)> chosen) override;

protected:
    void
    chooseSavePath(QWidget* parent, const FileRequest& request, QObject* context,
                   std::function<void(const QString& path, const QString& filter)> chosen) override;

private:
    QString nextFile();

    std::deque<bool> m_confirmations;
    std::deque<ChoiceAnswer> m_choices;
    std::deque<QString> m_files;
    QList<Shown> m_shown;
};
