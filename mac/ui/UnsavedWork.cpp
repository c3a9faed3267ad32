#include "ui/UnsavedWork.h"

#include "ui/DialogService.h"
#include "ui/SheetLayer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Marks a window whose question is open; it is the answer's context, so the answer always
// comes back while the window lives, whoever asked.
constexpr QLatin1StringView unsavedQuestionName{"unsavedWorkQuestion"};

// The open question of a window, and the whole-window way out (quit, close) asked for while
// it was open: that one waits for the answer and then goes on.
class OpenQuestion final : public QObject
{
public:
    using QObject::QObject;
    std::function<void()> waitingWindowLeave;
};

bool withinOrIs(const QWidget* root, const QWidget* w)
{
    return w && (w == root || root->isAncestorOf(w));
}

UnsavedWork* workOf(QWidget* w)
{
    return dynamic_cast<UnsavedWork*>(w);
}

bool isTextField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
           || qobject_cast<const QTextEdit*>(w);
}

// The text field that last had the keyboard, wherever it lies: a click on Cancel or a close
// button takes the focus from the field the user wrote in, and Keep Editing brings it back.
class LastTextField final : public QObject
{
public:
    static LastTextField& instance()
    {
        static LastTextField* tracker = [] {
            auto* t = new LastTextField;
            t->setParent(qApp);
            QObject::connect(qApp, &QApplication::focusChanged, t, [t](QWidget*, QWidget* now) {
                if (isTextField(now))
                    t->m_field = now;
            });
            return t;
        }();
        return *tracker;
    }

    QWidget* field() const { return m_field; }

private:
    QPointer<QWidget> m_field;
};

// Keep Editing: back to the field the editor names, in the editor the keyboard was in (else
// the first one), or to where the keyboard was.
void resumeEditing(const QList<QPointer<QWidget>>& editors, const QPointer<QWidget>& had)
{
    QWidget* owner = nullptr;
    for (const QPointer<QWidget>& editor : editors) {
        if (editor && withinOrIs(editor, had)) {
            owner = editor;
            break;
        }
    }
    if (!owner && had && had->isVisible()) {
        had->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (const QPointer<QWidget>& editor : editors) {
        if (!owner && editor)
            owner = editor;
    }
    if (!owner)
        return;
    QWidget* field = workOf(owner)->resumeField();
    if (QWidget* last = LastTextField::instance().field();
        !field && last && withinOrIs(owner, last) && last->isVisible())
        field = last;
    if (!field && withinOrIs(owner, had))
        field = had;
    if (field && field->isVisible() && field->isEnabled())
        field->setFocus(Qt::OtherFocusReason);
}

// The texts of a form's fields, by field.
QHash<const QWidget*, QString> fieldTexts(const QWidget* form)
{
    QHash<const QWidget*, QString> texts;
    for (const QLineEdit* edit : form->findChildren<QLineEdit*>())
        texts.insert(edit, edit->text().trimmed());
    for (const QPlainTextEdit* edit : form->findChildren<QPlainTextEdit*>())
        texts.insert(edit, edit->toPlainText().trimmed());
    for (const QTextEdit* edit : form->findChildren<QTextEdit*>())
        texts.insert(edit, edit->toPlainText().trimmed());
    return texts;
}

} // namespace

void TypedTextBaseline::take(const QWidget* form)
{
    LastTextField::instance();
    m_texts = fieldTexts(form);
}

bool TypedTextBaseline::changed(const QWidget* form) const
{
    const QHash<const QWidget*, QString> now = fieldTexts(form);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (it.value() != m_texts.value(it.key()))
            return true;
    }
    return false;
}

UnsavedWork::~UnsavedWork() = default;

QString UnsavedWork::unsavedWorkText() const
{
    return {};
}

QWidget* UnsavedWork::resumeField() const
{
    return nullptr;
}

void UnsavedWork::discardUnsavedWork() {}

QString UnsavedWorkGuard::title()
{
    return u"Discard your changes?"_s;
}

QString UnsavedWorkGuard::text()
{
    return u"Your changes haven\u2019t been saved."_s;
}

QString UnsavedWorkGuard::discardLabel()
{
    return u"Discard"_s;
}

QString UnsavedWorkGuard::keepEditingLabel()
{
    return u"Keep Editing"_s;
}

QList<QWidget*> UnsavedWorkGuard::holders(const QWidget* scope)
{
    QList<QWidget*> found;
    if (!scope)
        return found;
    // A sheet lies in a layer of the window, away from the widget that opened it; it goes
    // with that widget, so it counts as part of the scope. Sheets open sheets: followed on.
    QList<const QWidget*> roots{scope};
    const QList<SheetLayer*> layers = scope->window()->findChildren<SheetLayer*>();
    for (bool grew = true; grew;) {
        grew = false;
        for (SheetLayer* layer : layers) {
            if (roots.contains(layer) || withinOrIs(layer, scope))
                continue;
            const QWidget* anchor = layer->anchor();
            if (std::any_of(roots.cbegin(), roots.cend(),
                            [anchor](const QWidget* root) { return withinOrIs(root, anchor); })) {
                roots.append(layer);
                grew = true;
            }
        }
    }
    const auto consider = [&found](QWidget* w) {
        UnsavedWork* work = workOf(w);
        if (work && w->isVisible() && !found.contains(w) && work->hasUnsavedWork())
            found.append(w);
    };
    for (const QWidget* root : std::as_const(roots)) {
        consider(const_cast<QWidget*>(root));
        for (QWidget* w : root->findChildren<QWidget*>())
            consider(w);
    }
    return found;
}

bool UnsavedWorkGuard::holds(const QWidget* scope)
{
    return !holders(scope).isEmpty();
}

bool UnsavedWorkGuard::asking(const QWidget* window)
{
    return window && window->findChild<QObject*>(unsavedQuestionName, Qt::FindDirectChildrenOnly);
}

void UnsavedWorkGuard::confirmLeave(QWidget* scope, DialogService& dialogs, QObject* context,
                                    std::function<void()> leave)
{
    const QList<QWidget*> found = holders(scope);
    if (found.isEmpty()) {
        if (leave)
            leave();
        return;
    }
    QWidget* window = scope->window();
    if (asking(window)) {
        // A repeated ask for a part of the window is dropped; quitting is not.
        auto* open =
            window->findChild<OpenQuestion*>(unsavedQuestionName, Qt::FindDirectChildrenOnly);
        if (open && scope == window && !open->waitingWindowLeave) {
            open->waitingWindowLeave =
                [w = QPointer<QWidget>(window), &dialogs, hasContext = context != nullptr,
                 guard = QPointer<QObject>(context), leave = std::move(leave)]() mutable {
                    if (w && !(hasContext && !guard))
                        confirmLeave(w, dialogs, guard, std::move(leave));
                };
        }
        return;
    }
    auto* question = new OpenQuestion(window);
    question->setObjectName(unsavedQuestionName);
    // One editor may name its work; several are spoken of together.
    QString line = found.size() == 1 ? workOf(found.constFirst())->unsavedWorkText() : QString();
    if (line.isEmpty())
        line = text();
    QList<QPointer<QWidget>> editors;
    for (QWidget* w : found)
        editors.append(w);
    QPointer<QWidget> had = QApplication::focusWidget();
    dialogs.confirm(
        window, ConfirmRequest{title(), line, discardLabel(), keepEditingLabel(), true}, question,
        [question, editors, had, hasContext = context != nullptr,
         guard = QPointer<QObject>(context), leave = std::move(leave)](bool discard) {
            question->setParent(nullptr);
            question->deleteLater();
            // Goes on once this answer's own way out has taken effect.
            if (std::function<void()> waiting = std::exchange(question->waitingWindowLeave, {})) {
                QTimer::singleShot(0, qApp, std::move(waiting));
            }
            if (!discard) {
                resumeEditing(editors, had);
                return;
            }
            for (const QPointer<QWidget>& editor : editors) {
                if (editor)
                    workOf(editor)->discardUnsavedWork();
            }
            if ((hasContext && !guard) || !leave)
                return;
            leave();
        });
}
