#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class DialogService;
class QObject;
class QWidget;

// An editor that may hold typed work not yet saved: a composer, a form sheet, the block
// editor. A widget takes it on beside QWidget; the guard below finds it in the part of the
// window that a way out would drop.
class UnsavedWork
{
public:
    virtual ~UnsavedWork();

    // Whether dropping the editor now would lose what the user typed.
    virtual bool hasUnsavedWork() const = 0;
    // The line under the question; empty: the general one.
    virtual QString unsavedWorkText() const;
    // Where the keyboard goes on Keep Editing; none: where it was when the question came.
    virtual QWidget* resumeField() const;
    // On Discard, before the editor goes: what only the draft holds (files it brought in).
    virtual void discardUnsavedWork();
};

// What the text fields of a form (line edits, text editors) held at one moment, to tell what
// the user typed from what the form was filled with. Spaces alone are no work.
class TypedTextBaseline
{
public:
    // Keeps what the fields in `form` hold now.
    void take(const QWidget* form);
    // A field holds other text than it did; one made since counts when it holds any.
    bool changed(const QWidget* form) const;

private:
    QHash<const QWidget*, QString> m_texts;
};

// The one home of the decision when typed work may be dropped. Every way out that would drop
// part of a window (a section page, a composer card, the whole window on sign-out, close or
// quit) goes through confirmLeave() with that part.
namespace UnsavedWorkGuard {

// The shown editors in `scope` (itself, what lies in it, and the sheets opened from it) that
// hold unsaved work.
QList<QWidget*> holders(const QWidget* scope);
bool holds(const QWidget* scope);

// Runs `leave` at once when nothing in `scope` holds unsaved work. Otherwise asks once,
// "Discard your changes?" with Keep Editing the default (Return and Escape keep editing): on
// Discard the editors drop their drafts and `leave` runs; on Keep Editing nothing goes and the
// keyboard returns to the editor. While the window has a question of the guard open, further
// asks there are dropped. `leave` runs only while `context` lives. A null scope: at once.
void confirmLeave(QWidget* scope, DialogService& dialogs, QObject* context,
                  std::function<void()> leave);
// A question of the guard is open in `window`.
bool asking(const QWidget* window);

QString title();            // "Discard your changes?"
QString text();             // "Your changes haven’t been saved."
QString discardLabel();     // "Discard"
QString keepEditingLabel(); // "Keep Editing"

} // namespace UnsavedWorkGuard
