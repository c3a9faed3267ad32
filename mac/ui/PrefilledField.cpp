#include "ui/PrefilledField.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// Tab already selects a line edit's text; focus given by a form as it opens does not. A click
// puts the cursor where it lands, so the selection follows once the button is let go, unless
// the press dragged a selection of its own.
class SelectOnFocus final : public QObject
{
public:
    explicit SelectOnFocus(QLineEdit* edit)
        : QObject(edit)
        , m_edit(edit)
    {
        setObjectName(u"selectOnFocus"_s);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            m_clicked = reason == Qt::MouseFocusReason;
            // Put there as its form opened, the value is still the one filled in: what is
            // typed first replaces it. Text the user changed keeps its cursor.
            if ((reason == Qt::OtherFocusReason || reason == Qt::ActiveWindowFocusReason)
                && !m_edit->isModified())
                m_edit->selectAll();
            break;
        }
        case QEvent::FocusOut:
            m_clicked = false;
            break;
        case QEvent::MouseButtonRelease:
            if (m_clicked && !m_edit->hasSelectedText())
                m_edit->selectAll();
            m_clicked = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QLineEdit* m_edit;
    bool m_clicked = false;
};

} // namespace

namespace PrefilledField {

void selectOnFocus(QLineEdit* edit)
{
    if (!edit || edit->findChild<SelectOnFocus*>(u"selectOnFocus"_s, Qt::FindDirectChildrenOnly))
        return;
    edit->installEventFilter(new SelectOnFocus(edit));
}

} // namespace PrefilledField
