/*
 * Edits a document as Markdown source that is coloured while it is typed, inside a sheet that
 * saves itself on closing. The highlighter only paints, so the markers stay in the text and plain
 * text is what gets saved. Toolbar buttons and shortcuts act through the controller, which
 * rewrites the selection or whole lines of the text view with a cursor. The sheet fills its fields
 * once from the document, and finish builds the edited copy from them and emits it. The m_finished
 * flag lets just one result out, whether a save or a deletion.
 */
#include "studio/MacRichTextEditor.h"

#include "composers/MacPickers.h"
#include "models/Clock.h"
#include "stores/ClientStore.h"
#include "studio/StudioRules.h"
#include "studio/StudioText.h"
#include "studio/StudioWidgets.h"
#include "ui/DialogService.h"
#include "ui/LineEditTheme.h"
#include "ui/SymbolIcon.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// All shades are one grey at different opacities: white on dark, a near black of 0.07 on light.
// Body text on light, for example, is 0.07 grey at 0.82. The values fill the struct by position,
// so their order must follow its fields.
EditorColors EditorColors::forScheme(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const qreal level = dark ? 1.0 : 0.07;
    auto base = [level](qreal alpha) {
        return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
    };
    return EditorColors{
        base(1.0), base(dark ? 0.88 : 0.82), base(dark ? 0.55 : 0.58), base(0.4), base(0.25),
        base(0.2), base(dark ? 0.06 : 0.07)};
}

MacMarkdownHighlighter::MacMarkdownHighlighter(QTextDocument* document, ColorScheme scheme)
    : QSyntaxHighlighter(document)
    , m_scheme(scheme)
    , m_colors(EditorColors::forScheme(scheme))
{}

MacMarkdownHighlighter::~MacMarkdownHighlighter() = default;

void MacMarkdownHighlighter::setScheme(ColorScheme scheme)
{
    // The view calls this on every style, parent or appearance change, and an unchanged scheme
    // must not cost a pass over the whole document.
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    m_colors = EditorColors::forScheme(scheme);
    // The formats hold finished colours, so the blocks already painted have to be done again.
    rehighlight();
}

// This font and those below are built on first use and then shared, since highlightBlock asks for
// them again for each block it paints.
QFont MacMarkdownHighlighter::bodyFont()
{
    static const QFont font = ThemeV2::font(13.5);
    return font;
}
QFont MacMarkdownHighlighter::h1Font()
{
    static const QFont font = ThemeV2::font(24, QFont::Bold);
    return font;
}
QFont MacMarkdownHighlighter::h2Font()
{
    static const QFont font = ThemeV2::font(19, QFont::DemiBold);
    return font;
}
QFont MacMarkdownHighlighter::h3Font()
{
    static const QFont font = ThemeV2::font(15.5, QFont::DemiBold);
    return font;
}
QFont MacMarkdownHighlighter::monoFont()
{
    static const QFont font = [] {
        QFont mono = ThemeV2::font(12.5);
        // Only the families are replaced, which keeps the size of 12.5 from the theme font.
        mono.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
        mono.setFixedPitch(true);
        return mono;
    }();
    return font;
}
QColor MacMarkdownHighlighter::editorGreen(qreal alpha)
{
    return QColor::fromRgbF(0.384f, 0.788f, 0.424f, float(alpha));
}

// Paints one line in layers: body style, then the style of its opening marker, then bold, italic
// and code. Positions count from the start of the line, and no block state is kept, so a style
// cannot run on into the next line.
void MacMarkdownHighlighter::highlightBlock(const QString& text)
{
    const int length = int(text.size());
    auto colour = [](const QColor& c) {
        QTextCharFormat f;
        f.setForeground(c);
        return f;
    };
    // A later style changes only what it sets, as attributes merge.
    auto merge = [this](int start, int count, const QTextCharFormat& style) {
        // Goes character by character, because neighbours may already carry different formats and
        // each has to keep its own. A count of zero does nothing.
        for (int i = start; i < start + count; ++i) {
            QTextCharFormat f = format(i);
            f.merge(style);
            setFormat(i, 1, f);
        }
    };
    QTextCharFormat whole;
    whole.setFont(bodyFont());
    whole.setForeground(m_colors.body);
    setFormat(0, length, whole);

    struct Heading
    {
        QStringView prefix;
        QFont font;
    };
    // Each prefix ends in a space, so a line can match only one of them: "## Plan" does not start
    // with "# ", and "#Plan" remains body text.
    const Heading headings[] = {{u"# ", h1Font()}, {u"## ", h2Font()}, {u"### ", h3Font()}};
    bool lineStyled = false;
    for (const Heading& h : headings) {
        if (!text.startsWith(h.prefix))
            continue;
        QTextCharFormat f;
        f.setFont(h.font);
        f.setForeground(m_colors.primary);
        // Replaces the body format outright; only the marker is then merged over it in a fainter
        // colour.
        setFormat(0, length, f);
        merge(0, int(h.prefix.size()), colour(m_colors.marker));
        lineStyled = true;
        break;
    }
    if (!lineStyled) {
        const QColor green = editorGreen(0.8);
        // The checklist forms are tested before the plain "- ", which would match them as well. In
        // "- [x] Pay" all 9 characters take the completed colour, the first 6 then turn green, and
        // the strike covers the 3 from position 6.
        if (text.startsWith(u"- [x] ")) {
            merge(0, length, colour(m_colors.completed));
            merge(0, 6, colour(green));
            QTextCharFormat strike;
            strike.setFontStrikeOut(true);
            merge(6, length - 6, strike);
        } else if (text.startsWith(u"- [ ] ")) {
            merge(0, 6, colour(green));
        } else if (text.startsWith(u"- ")) {
            merge(0, 2, colour(green));
        } else if (text.startsWith(u"> ")) {
            QTextCharFormat f = colour(m_colors.secondary);
            f.setFontItalic(true);
            merge(0, length, f);
            merge(0, 1, colour(green));
        } else if (text.trimmed() == u"---") {
            // The comparison ignores surrounding spaces, but the colour covers the whole line with
            // them.
            merge(0, length, colour(m_colors.divider));
        }
    }

    static const QRegularExpression bold(u"\\*\\*[^*\\n]+\\*\\*"_s);
    // The tests on both sides keep single stars apart from double ones. In "**a**" the first star
    // is followed by another star and the second is preceded by one, so neither can open an italic
    // run.
    static const QRegularExpression italic(u"(?<![*])\\*[^*\\n]+\\*(?![*])"_s);
    static const QRegularExpression code(u"`[^`\\n]+`"_s);
    QTextCharFormat boldStyle;
    boldStyle.setFont(ThemeV2::font(13.5, QFont::Bold));
    boldStyle.setForeground(m_colors.primary);
    QTextCharFormat italicStyle;
    italicStyle.setFontItalic(true);
    QTextCharFormat codeStyle;
    codeStyle.setFont(monoFont());
    codeStyle.setForeground(editorGreen(0.9));
    codeStyle.setBackground(m_colors.codeBackground);
    // The order matters where spans overlap, as the later one wins. In "**a `b`**" bold covers
    // positions 0 to 8, then code gives 4 to 6 its own font, green and background.
    for (const auto& [pattern, style] :
         {std::pair{&bold, boldStyle}, std::pair{&italic, italicStyle},
          std::pair{&code, codeStyle}}) {
        for (auto it = pattern->globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            merge(int(m.capturedStart()), int(m.capturedLength()), style);
        }
    }
}

MacRichTextView::MacRichTextView(const QString& text, QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(u"richTextView"_s);
    // Pasted text loses its formatting, since the text itself is the Markdown source.
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDefaultFont(MacMarkdownHighlighter::bodyFont());
    document()->setDocumentMargin(8);
    setCursorWidth(2);
    // Must exist before applyColours, which passes the scheme on to it. The document is its parent
    // and deletes it.
    m_highlighter = new MacMarkdownHighlighter(document(), ThemeV2::scheme(this));
    applyColours();
    // Comes before the connection below, so the opening text does not count as an edit.
    setText(text);
    connect(this, &QTextEdit::textChanged, this, [this] {
        // textChanged also fires when setText fills the view; the flag limits textEdited to
        // changes made in the editor, by typing or by a tool.
        if (!m_settingText)
            emit textEdited(toPlainText());
    });
    connect(&MacAppearance::shared(), &MacAppearance::changed, this,
            &MacRichTextView::applyColours);
}

MacRichTextView::~MacRichTextView() = default;

void MacRichTextView::applyColours()
{
    const ColorScheme scheme = ThemeV2::scheme(this);
    const EditorColors colours = EditorColors::forScheme(scheme);
    QPalette palette = this->palette();
    // Transparent, so that the background painted by the surrounding window shows through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colours.body);
    palette.setColor(QPalette::Highlight, MacMarkdownHighlighter::editorGreen(0.25));
    palette.setColor(QPalette::HighlightedText, colours.primary);
    setPalette(palette);
    m_highlighter->setScheme(scheme);
}

void MacRichTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // A new parent can bring another scheme. Palette changes are left out, because applyColours
    // sets the palette itself and would otherwise call itself again through this handler.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange)
        applyColours();
}

void MacRichTextView::setText(const QString& text)
{
    // Setting the same text again would throw away the caret and the undo history.
    if (text == toPlainText())
        return;
    m_settingText = true;
    setPlainText(text);
    // Line and paragraph spacing for every line; new lines take it from the one they split.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
    spacing.setBottomMargin(6);
    // Undo is off while the spacing is applied; otherwise the first undo would take the spacing
    // away rather than an edit. The flag stays up until afterwards because a format change raises
    // textChanged too.
    document()->setUndoRedoEnabled(false);
    all.mergeBlockFormat(spacing);
    document()->setUndoRedoEnabled(true);
    m_settingText = false;
}

void MacRichTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    emit focused();
}

// Handles Return inside a list and reports whether it did; false leaves the key to QTextEdit. With
// a selection, the line where the selection starts decides.
bool MacRichTextView::continueList()
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    const QString line = block.text();
    QString prefix;
    // The longer markers come first, as a checklist line also starts with "- ".
    for (const QString& candidate : {u"- [ ] "_s, u"- [x] "_s, u"- "_s}) {
        if (line.startsWith(candidate)) {
            prefix = candidate;
            break;
        }
    }
    if (prefix.isEmpty())
        return false;
    // A ticked item is followed by an open one: Return at the end of "- [x] Pay" starts a line
    // with "- [ ] ".
    const QString continuation = prefix == u"- [x] "_s ? u"- [ ] "_s : prefix;
    // The edit block makes the whole change a single undo step.
    cursor.beginEditBlock();
    if (line == prefix) {
        // An empty item ends the list: its line goes, line break included.
        const int start = block.position();
        const bool last = !block.next().isValid();
        cursor.setPosition(start);
        // A block's length counts its line break, and the last block has none that can be removed.
        // In "- a" followed by an empty "- " at the end, the block starts at 4 with length 3, so 4
        // to 6 is selected; with another line after it, 4 to 7.
        cursor.setPosition(start + block.length() - (last ? 1 : 0), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        cursor.insertText(u"\n"_s + continuation);
    }
    cursor.endEditBlock();
    // textCursor returned a copy, so the view's caret moves only when the cursor is set back.
    setTextCursor(cursor);
    return true;
}

void MacRichTextView::keyPressEvent(QKeyEvent* event)
{
    // The Enter key on the keypad carries a modifier of its own, which is masked out. With Shift
    // or another modifier held, Return keeps its usual meaning in QTextEdit.
    const bool plainReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                             && !(event->modifiers() & ~Qt::KeypadModifier);
    if (plainReturn && continueList()) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

MacEditorController::MacEditorController(QObject* parent)
    : QObject(parent)
{}

MacEditorController::~MacEditorController() = default;

// The toolbar's content: one inner list per group, and the sheet draws a rule between groups. The
// shortcut strings are only shown in the tooltip; the keys themselves are bound in the sheet's
// constructor, so the two must be changed together.
const QList<QList<MarkdownTool>>& markdownToolGroups()
{
    static const QList<QList<MarkdownTool>> groups = {
        {{u"textformat.size.larger"_s,
          u"Title"_s,
          {},
          [](MacEditorController& c) {
              c.setLinePrefix(u"# "_s);
          }},
         {u"textformat.size"_s,
          u"Heading"_s,
          {},
          [](MacEditorController& c) {
              c.setLinePrefix(u"## "_s);
          }},
         {u"textformat.size.smaller"_s,
          u"Subheading"_s,
          {},
          [](MacEditorController& c) {
              c.setLinePrefix(u"### "_s);
          }}},
        {{u"bold"_s, u"Bold"_s, u"\u2318B"_s,
          [](MacEditorController& c) {
              c.wrapSelection(u"**"_s);
          }},
         {u"italic"_s, u"Italic"_s, u"\u2318I"_s,
          [](MacEditorController& c) {
              c.wrapSelection(u"*"_s);
          }},
         {u"chevron.left.forwardslash.chevron.right"_s,
          u"Code"_s,
          {},
          [](MacEditorController& c) {
              c.wrapSelection(u"`"_s);
          }}},
        {{u"list.bullet"_s,
          u"Bullet list"_s,
          {},
          [](MacEditorController& c) {
              c.setLinePrefix(u"- "_s);
          }},
         {u"checklist"_s,
          u"Checklist"_s,
          {},
          [](MacEditorController& c) {
              c.setLinePrefix(u"- [ ] "_s);
          }},
         {u"text.quote"_s,
          u"Quote"_s,
          {},
          [](MacEditorController& c) {
              c.setLinePrefix(u"> "_s);
          }},
         {u"minus"_s,
          u"Divider"_s,
          {},
          [](MacEditorController& c) {
              c.insertDivider();
          }}},
    };
    return groups;
}

namespace {

// Qt marks line breaks in a selection with its own separator characters. They become plain
// newlines here, so the text can be compared and inserted again as ordinary lines.
QString plainSelection(const QTextCursor& cursor)
{
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

} // namespace

// Works as a switch: a selection that already has the marker at both ends loses it, any other
// gains it. "**Pay**" has 7 characters, and with a marker of 2 the middle 3 remain.
void MacEditorController::wrapSelection(const QString& marker)
{
    if (!m_textView)
        return;
    QTextCursor cursor = m_textView->textCursor();
    const QString selected = plainSelection(cursor);
    cursor.beginEditBlock();
    // The length test matters when both ends are the same characters. A lone "*" starts and ends
    // with the marker "*", but at size 1 it is below 2, so it is wrapped instead of being cut to a
    // negative length.
    if (selected.startsWith(marker) && selected.endsWith(marker)
        && selected.size() >= 2 * marker.size()) {
        cursor.insertText(selected.mid(marker.size(), selected.size() - 2 * marker.size()));
    } else {
        // Read before the insertion, which moves the cursor to the end of the new text. With
        // nothing selected the caret is put between the markers: a start of 10 and "**" give 12.
        const int start = cursor.selectionStart();
        cursor.insertText(marker + selected + marker);
        if (selected.isEmpty())
            cursor.setPosition(start + int(marker.size()));
    }
    cursor.endEditBlock();
    m_textView->setTextCursor(cursor);
}

// Acts on every line the selection touches, in full, even if only part of it is selected. If all
// of them have the prefix it is removed, otherwise each line gets it in place of its old marker.
// "# Plan" and "Costs" become "## Plan" and "## Costs", and a second press with both lines
// selected leaves "Plan" and "Costs".
void MacEditorController::setLinePrefix(const QString& prefix)
{
    if (!m_textView)
        return;
    QTextDocument* document = m_textView->document();
    QTextCursor cursor = m_textView->textCursor();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    QStringList lines;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        lines.append(b.text());
        if (b == last)
            break;
    }
    // The checklist markers stand before "- ", which would otherwise match first and leave "[x] "
    // behind in the text.
    static const QStringList known{u"### "_s,   u"## "_s, u"# "_s, u"- [x] "_s,
                                   u"- [ ] "_s, u"- "_s,  u"> "_s};
    bool allHave = true;
    QStringList stripped;
    for (const QString& line : std::as_const(lines)) {
        allHave = allHave && line.startsWith(prefix);
        QString rest = line;
        for (const QString& k : known) {
            if (rest.startsWith(k)) {
                rest = rest.mid(k.size());
                // Only one marker is taken off a line; anything after it counts as text.
                break;
            }
        }
        stripped.append(rest);
    }
    QStringList result;
    for (const QString& rest : std::as_const(stripped))
        result.append(allHave ? rest : prefix + rest);
    cursor.beginEditBlock();
    cursor.setPosition(first.position());
    // Stops short of the last line's break, so the paragraph that follows is not joined to the
    // rewritten lines.
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    cursor.insertText(result.join(u'\n'));
    cursor.endEditBlock();
    m_textView->setTextCursor(cursor);
}

void MacEditorController::insertDivider()
{
    if (!m_textView)
        return;
    QTextCursor cursor = m_textView->textCursor();
    const QTextBlock block = m_textView->document()->findBlock(cursor.selectionStart());
    // Inside a line a break has to come first, or the dashes would join the text before them: with
    // the caret between "ab" and "cd" the result is "ab", "---" and "cd" on three lines. Selected
    // text is replaced by the divider.
    const bool atLineStart = cursor.selectionStart() == block.position();
    cursor.beginEditBlock();
    cursor.insertText(atLineStart ? u"---\n"_s : u"\n---\n"_s);
    cursor.endEditBlock();
    m_textView->setTextCursor(cursor);
}

QAbstractButton* makeFormatButton(const QString& symbol, const QString& help, QSize size,
                                  qreal radius, const ThemeColor& foreground,
                                  const ThemeColor& fill, QWidget* parent)
{
    StudioButtonLook look;
    look.symbol = symbol;
    look.symbolPoints = 11;
    look.foreground = foreground;
    look.fill = fill;
    look.radius = radius;
    look.size = size;
    auto* button = new StudioButton(look, help, parent);
    // Toolbar buttons keep the text view's focus and selection.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

namespace {

// These sheet colours are mostly the theme's ink at a low opacity, so they follow the theme
// instead of naming fixed colours.
ThemeColor sheetCard()
{
    return ThemeV2::ink().at(0.045);
}
ThemeColor sheetBorder()
{
    return ThemeV2::ink().at(0.12);
}
ThemeColor sheetBorderSubtle()
{
    return ThemeV2::ink().at(0.08);
}
ThemeColor sheetTextSecondary()
{
    return ThemeV2::ink().at(0.65);
}
ThemeColor sheetTextTertiary()
{
    return ThemeV2::text3();
}

} // namespace

// Builds the header, toolbar and page, and fills in the values near the end. The pickers start
// empty and receive the client and project there.
MacRichDocumentEditor::MacRichDocumentEditor(const StudioDocument& document, Services services,
                                             QWidget* parent)
    : QDialog(parent)
    , m_document(document)
    , m_services(services)
    , m_controller(new MacEditorController(this))
{
    setObjectName(u"richDocumentEditor"_s);
    setWindowTitle(StudioRules::displayTitle(document.title));
    setWindowModality(Qt::WindowModal);
    setFixedSize(920, 680);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 20, 12);
    headerRow->setSpacing(10);
    m_clientPicker =
        new MacClientPickerMenu(services.clients, services.clock, true, std::nullopt, header);
    m_clientPicker->setObjectName(u"sheetClientPicker"_s);
    m_clientPicker->setFixedWidth(180);
    headerRow->addWidget(m_clientPicker);
    m_projectPicker =
        new MacProjectPickerMenu(services.projects, services.clock, true, std::nullopt, header);
    m_projectPicker->setObjectName(u"sheetProjectPicker"_s);
    m_projectPicker->setFixedWidth(160);
    headerRow->addWidget(m_projectPicker);
    headerRow->addStretch(1);
    StudioButtonLook deleteLook;
    deleteLook.symbol = u"trash"_s;
    deleteLook.foreground = ThemeV2::red().at(0.75);
    deleteLook.fill = ThemeV2::red().at(0.08);
    deleteLook.radius = 8;
    deleteLook.size = QSize(28, 28);
    auto* remove = new StudioButton(deleteLook, StudioText::deleteDocument(), header);
    remove->setObjectName(u"sheetDeleteButton"_s);
    connect(remove, &QAbstractButton::clicked, this, &MacRichDocumentEditor::askToDelete);
    headerRow->addWidget(remove);
    StudioButtonLook doneLook;
    doneLook.text = StudioText::done();
    doneLook.weight = QFont::DemiBold;
    doneLook.foreground = ThemeV2::black();
    doneLook.fill = StudioWorkspaceTheme::accent();
    doneLook.radius = -1;
    doneLook.sideInset = 16;
    doneLook.height = 28;
    auto* doneButton = new StudioButton(doneLook, QString(), header);
    doneButton->setObjectName(u"sheetDoneButton"_s);
    connect(doneButton, &QAbstractButton::clicked, this, &MacRichDocumentEditor::done);
    headerRow->addWidget(doneButton);
    column->addWidget(header);
    column->addWidget(new StudioRule(sheetBorderSubtle(), this));

    auto* toolbar = new QWidget(this);
    auto* toolRow = new QHBoxLayout(toolbar);
    toolRow->setContentsMargins(20, 8, 20, 8);
    toolRow->setSpacing(4);
    bool firstGroup = true;
    for (const QList<MarkdownTool>& group : markdownToolGroups()) {
        if (!firstGroup) {
            toolRow->addSpacing(5);
            toolRow->addWidget(new StudioRule(sheetBorder(), toolbar, 1, 14));
            toolRow->addSpacing(5);
        }
        firstGroup = false;
        for (const MarkdownTool& tool : group) {
            const QString help =
                tool.shortcut.isEmpty() ? tool.help : tool.help + u"  "_s + tool.shortcut;
            QAbstractButton* button = makeFormatButton(tool.symbol, help, QSize(26, 24), 6,
                                                       sheetTextSecondary(), sheetCard(), toolbar);
            button->setObjectName(u"tool:"_s + tool.symbol);
            // Copied into the lambda, so the click does not depend on the loop variable.
            const auto action = tool.apply;
            connect(button, &QAbstractButton::clicked, this, [this, action] {
                action(*m_controller);
                // Gives the focus back when the button was reached with Tab and pressed from the
                // keyboard, so that typing goes on in the text.
                m_text->setFocus();
            });
            toolRow->addWidget(button);
        }
    }
    toolRow->addStretch(1);
    m_wordCount = studioLabel(QString(), 10, QFont::Normal, sheetTextTertiary().at(0.7), toolbar);
    m_wordCount->setObjectName(u"sheetWordCount"_s);
    toolRow->addWidget(m_wordCount);
    column->addWidget(toolbar);
    column->addWidget(new StudioRule(sheetBorderSubtle(), this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(56, 0, 56, 0);
    auto* writing = new QWidget(page);
    writing->setMaximumWidth(800);
    auto* writingColumn = new QVBoxLayout(writing);
    writingColumn->setContentsMargins(0, 28, 0, 0);
    writingColumn->setSpacing(4);
    m_title = new QLineEdit(writing);
    m_title->setObjectName(u"sheetTitleField"_s);
    m_title->setPlaceholderText(StudioText::untitled());
    m_title->setFrame(false);
    m_title->setFont(ThemeV2::font(30, QFont::Bold));
    m_title->setAccessibleName(StudioText::untitled());
    ThemeV2::bindLineEdit(m_title);
    writingColumn->addWidget(m_title);
    // The text shown comes from sheetBody and goes back through sheetSaved in editedCopy, so these
    // two rules have to agree on its form.
    m_text = new MacRichTextView(StudioRules::sheetBody(document), writing);
    m_text->setMinimumHeight(420);
    m_text->setAccessibleName(StudioText::editDocument());
    writingColumn->addWidget(m_text, 1);
    pageRow->addWidget(writing, 1);
    scroll->setWidget(page);
    // The scroll area fills what it holds; these pages draw on the screen's own colour.
    page->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Until the view is set, the controller's methods return without doing anything.
    m_controller->setTextView(m_text);

    connect(m_text, &MacRichTextView::textEdited, this,
            [this] { m_wordCount->setText(wordCount()); });
    // Qt maps CTRL to the Command key on the Mac, which matches the symbols in the tooltips.
    auto* boldKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    connect(boldKey, &QShortcut::activated, this, [this] { m_controller->wrapSelection(u"**"_s); });
    auto* italicKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    connect(italicKey, &QShortcut::activated, this,
            [this] { m_controller->wrapSelection(u"*"_s); });

    // load()
    m_title->setText(document.title);
    m_clientPicker->setSelectedClientId(document.clientId);
    m_projectPicker->setSelectedProject(document.project);
    // Set by hand once, because the view's first fill emits no textEdited.
    m_wordCount->setText(wordCount());
    // Each call places the second widget right after the first, so the pairs have to be listed as
    // one unbroken chain.
    setTabOrder(m_clientPicker, m_projectPicker);
    setTabOrder(m_projectPicker, remove);
    setTabOrder(remove, doneButton);
    setTabOrder(doneButton, m_title);
    setTabOrder(m_title, m_text);
    m_typed.take(this);
}

MacRichDocumentEditor::~MacRichDocumentEditor() = default;

QString MacRichDocumentEditor::wordCount() const
{
    return StudioRules::wordCountText(StudioRules::countWords(m_text->text()));
}

// Reads the fields as they are now and leaves m_document untouched, so deletion can still send the
// document as it was opened.
StudioDocument MacRichDocumentEditor::editedCopy() const
{
    const std::optional<QUuid> clientId = m_clientPicker->selectedClientId();
    // The name is looked up afresh from the id. Without a client, or with one that is not in the
    // store, it stays empty.
    std::optional<QString> clientName;
    if (clientId)
        for (const Client& c : m_services.clients.clients())
            if (c.id == *clientId) {
                clientName = c.name;
                break;
            }
    return StudioRules::sheetSaved(m_document, m_title->text(), m_text->text(), clientId,
                                   clientName, m_projectPicker->selectedProject(),
                                   m_services.clock.now());
}

QString MacRichDocumentEditor::unsavedWorkText() const
{
    return StudioText::discardText();
}

void MacRichDocumentEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // An unnamed document starts in its title, a named one in its text.
    if (m_document.title.isEmpty() || m_document.title == StudioText::untitled())
        m_title->setFocus();
    else
        m_text->setFocus();
}

void MacRichDocumentEditor::finish()
{
    // One save however the sheet closes.
    if (m_finished)
        return;
    // Set before the signal, so a listener that closes the sheet comes back here and finds the
    // work done.
    m_finished = true;
    emit saved(editedCopy());
}

// Saves before accept, so the listener has the document before the dialog reports its result. This
// overload takes no result code and hides QDialog's own.
void MacRichDocumentEditor::done()
{
    finish();
    accept();
}

void MacRichDocumentEditor::reject()
{
    // Escape saves and closes, like Done.
    finish();
    QDialog::reject();
}

void MacRichDocumentEditor::closeEvent(QCloseEvent* event)
{
    // The base handler calls reject on a visible dialog, which runs finish a second time; the flag
    // makes that call do nothing.
    finish();
    QDialog::closeEvent(event);
}

void MacRichDocumentEditor::askToDelete()
{
    m_services.dialogs.confirm(this,
                               ConfirmRequest{StudioText::deleteTitle(), QString(),
                                              StudioText::deleteLabel(), StudioText::cancel(),
                                              true},
                               this, [this](bool confirmed) {
                                   // Cancelling leaves the sheet open with everything typed so
                                   // far.
                                   if (!confirmed)
                                       return;
                                   // A deleted document is not saved again as the sheet closes.
                                   m_finished = true;
                                   emit deleteRequested(m_document);
                                   // Calls the base version directly, past the override that
                                   // saves.
                                   QDialog::reject();
                               });
}

void MacRichDocumentEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The scroll area and the text view paint no background, so this fill is what shows behind the
    // text.
    p.fillRect(rect(), ThemeV2::background().resolved(this));
}
