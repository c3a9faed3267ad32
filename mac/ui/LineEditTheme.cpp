/*
 * Keeps a line edit's palette in step with the theme through a small helper object owned by the
 * edit. The helper resolves its colour tokens against the edit on creation, on each appearance
 * change, and whenever the edit is shown or gets a new parent.
 */
#include "ui/LineEditTheme.h"

#include <QEvent>
#include <QLineEdit>

namespace {

class LineEditBinding final : public QObject
{
    Q_OBJECT

public:
    LineEditBinding(QLineEdit* edit, const ThemeColor& text, const ThemeColor& placeholder)
        : QObject(edit)
        , m_edit(edit)
        , m_text(text)
        , m_placeholder(placeholder)
    {
        edit->installEventFilter(this);
        connect(&MacAppearance::shared(), &MacAppearance::changed, this, &LineEditBinding::apply);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A move under another appearance override shows at the latest on the next show.
        if (watched == m_edit
            && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
            apply();
        // Only observes; the edit still handles the event itself.
        return false;
    }

    void apply()
    {
        // Starts from the edit's present palette so that roles not set below keep their colours.
        QPalette palette = m_edit->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, m_text.resolved(m_edit));
        palette.setColor(QPalette::PlaceholderText, m_placeholder.resolved(m_edit));
        palette.setColor(QPalette::Highlight, ThemeV2::accent().at(0.35).resolved(m_edit));
        palette.setColor(QPalette::HighlightedText, ThemeV2::text1().resolved(m_edit));
        m_edit->setPalette(palette);
    }

private:
    QLineEdit* m_edit;
    ThemeColor m_text;
    ThemeColor m_placeholder;
};

} // namespace

namespace ThemeV2 {

void bindLineEdit(QLineEdit* edit, const ThemeColor& text, const ThemeColor& placeholder)
{
    // The binding is a direct child of the edit, so an earlier one is found here. Deleting it also
    // ends its event filter and connection, so two bindings never compete over the palette; with
    // none found, deleting null does nothing.
    delete edit->findChild<LineEditBinding*>(QString(), Qt::FindDirectChildrenOnly);
    new LineEditBinding(edit, text, placeholder);
}

} // namespace ThemeV2

#include "LineEditTheme.moc"
