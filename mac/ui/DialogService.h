#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// What a confirmation asks. Texts are the caller's own; an empty cancel label reads "Cancel".
struct ConfirmRequest
{
    QString title;
    QString text;
    QString confirmLabel;
    QString cancelLabel;
    // The confirming button is drawn as a destructive one (delete, discard).
    bool destructive = false;
};

// A question with two answers and a way out. The first answer is the default: the focus
// starts on it and Return chooses it. Escape or closing the sheet answers `dismissed`, and a
// caller then changes nothing.
struct ChoiceRequest
{
    QString title;
    QString text;
    QString firstLabel;
    QString secondLabel;
};

enum class ChoiceAnswer
{
    first,
    second,
    dismissed
};

struct FileRequest
{
    QString title;
    // A Qt name filter list, e.g. "PDF (*.pdf);;Images (*.png *.jpg)".
    QString filter;
    // For save: the folder and file name offered; for open: the folder to start in.
    QString suggestedPath;
};

enum class MessageKind
{
    information,
    warning,
    critical
};

// Message, confirmation and file dialogs behind one seam, so screens never open a dialog
// themselves and tests answer in advance. Every answer arrives later, on the event loop, and
// only while `context` lives; dialogs are window-modal on `parent` and never spin a loop.
class DialogService
{
public:
    virtual ~DialogService();

    virtual void message(QWidget* parent, MessageKind kind, const QString& title,
                         const QString& text, QObject* context = nullptr,
                         std::function<void()> closed = {}) = 0;
    virtual void confirm(QWidget* parent, const ConfirmRequest& request, QObject* context,
                         std::function<void(bool confirmed)> answered) = 0;
    virtual void choose(QWidget* parent, const ChoiceRequest& request, QObject* context,
                        std::function<void(ChoiceAnswer answer)> answered) = 0;
    // An empty path: the user cancelled.
    virtual void openFile(QWidget* parent, const FileRequest& request, QObject* context,
                          std::function<void(const QString& path)> chosen) = 0;
    // Asks where to save. The path answered ends with the chosen type's extension: a name
    // typed without it (without any, or as "v1.2") gets it, as the file holds that type. A file
    // of the completed name is replaced only once the user said so.
    void saveFile(QWidget* parent, const FileRequest& request, QObject* context,
                  std::function<void(const QString& path)> chosen);

    // path with the extension of filter's first type ("PDF (*.pdf)": ".pdf") added, unless
    // the name already ends with one of that type's; a filter of wildcards only adds none.
    static QString withTypeExtension(const QString& path, const QString& filter);

protected:
    // The save dialog itself: the path as given (empty when cancelled) and the type filter
    // chosen with it (empty for the request's first).
    virtual void
    chooseSavePath(QWidget* parent, const FileRequest& request, QObject* context,
                   std::function<void(const QString& path, const QString& filter)> chosen) = 0;
};

// The real dialogs: messages and questions as sheets in the parent's window, in the app's look
// (the title is the question, the text under it); files through QFileDialog, opened with open().
class QtDialogService final : public DialogService
{
public:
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
};
