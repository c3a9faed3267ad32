#pragma once

#include "models/StudioDocument.h"
#include "ui/MacThemeV2.h"
#include "ui/UnsavedWork.h"

#include <QDialog>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextEdit>

class ClientStore;
class Clock;
class DialogService;
class MacClientPickerMenu;
class MacProjectPickerMenu;
class ProjectStore;
class QLabel;
class QLineEdit;

// The editor's colours for one appearance: a white (dark) or near-black (light) base at
// several strengths.
struct EditorColors
{
    QColor primary;
    QColor body;
    QColor secondary;
    QColor completed;
    QColor marker;
    QColor divider;
    QColor codeBackground;

    static EditorColors forScheme(ColorScheme scheme);
};

// Styles the Studio notation on screen only: line kinds by their prefixes, then bold, italic
// and code spans. Formats live in the layout, never in the text, and only the edited line is
// restyled as the user types.
class MacMarkdownHighlighter final : public QSyntaxHighlighter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacMarkdownHighlighter)

public:
    MacMarkdownHighlighter(QTextDocument* document, ColorScheme scheme);
    ~MacMarkdownHighlighter() override;

    void setScheme(ColorScheme scheme);
    ColorScheme scheme() const { return m_scheme; }

    static QFont bodyFont();
    static QFont h1Font();
    static QFont h2Font();
    static QFont h3Font();
    static QFont monoFont();
    static QColor editorGreen(qreal alpha);

protected:
    void highlightBlock(const QString& text) override;

private:
    ColorScheme m_scheme;
    EditorColors m_colors;
};

// The plain-text editor of the Studio notation: typing reaches textEdited, Return continues
// bullet and checklist lines, and the notation shows styled.
class MacRichTextView final : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacRichTextView)

public:
    explicit MacRichTextView(const QString& text, QWidget* parent = nullptr);
    ~MacRichTextView() override;

    QString text() const { return toPlainText(); }
    // The host's text; replaces the shown text only when it differs.
    void setText(const QString& text);
    MacMarkdownHighlighter* highlighter() const { return m_highlighter; }

    // Return on a list line: continues it, or ends the list on an empty item. False when the
    // line is no list line (the text view breaks the line as usual).
    bool continueList();

signals:
    void textEdited(const QString& text);
    void focused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    MacMarkdownHighlighter* m_highlighter;
    bool m_settingText = false;
};

// What a toolbar drives a text view through: wrap the selection in a marker, set a line
// prefix, insert a divider. Each is one undo step; without a text view each does nothing.
class MacEditorController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacEditorController)

public:
    explicit MacEditorController(QObject* parent = nullptr);
    ~MacEditorController() override;

    QTextEdit* textView() const { return m_textView; }
    void setTextView(QTextEdit* view) { m_textView = view; }

    void wrapSelection(const QString& marker);
    void setLinePrefix(const QString& prefix);
    void insertDivider();

private:
    QPointer<QTextEdit> m_textView;
};

// One formatting button of the editors' toolbars: its symbol, its tooltip, the key that does
// the same (empty where none) and what it does to the text.
struct MarkdownTool
{
    QString symbol;
    QString help;
    QString shortcut;
    void (*apply)(MacEditorController&);
};

// The formatting tools both editors show, in their groups: headings, inline styles, blocks.
const QList<QList<MarkdownTool>>& markdownToolGroups();

// The one-document editor sheet: client and project pickers, delete and Done over a
// formatting toolbar with the word count, then the title and the body. It edits the
// document's text only; its blocks, files, type and links stay as they were.
class MacRichDocumentEditor final : public QDialog, public UnsavedWork
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacRichDocumentEditor)

public:
    struct Services
    {
        ClientStore& clients;
        ProjectStore& projects;
        const Clock& clock;
        DialogService& dialogs;
    };

    MacRichDocumentEditor(const StudioDocument& document, Services services,
                          QWidget* parent = nullptr);
    ~MacRichDocumentEditor() override;

    QLineEdit* titleField() const { return m_title; }
    MacRichTextView* textView() const { return m_text; }
    MacEditorController* controller() const { return m_controller; }
    MacClientPickerMenu* clientPicker() const { return m_clientPicker; }
    MacProjectPickerMenu* projectPicker() const { return m_projectPicker; }
    QLabel* wordCountLabel() const { return m_wordCount; }
    QString wordCount() const;
    // The copy that closing hands on.
    StudioDocument editedCopy() const;

    void done();
    void askToDelete();
    void reject() override;

    // Closing saves; only what is typed and not yet handed on would be lost, by quitting.
    bool hasUnsavedWork() const override { return !m_finished && m_typed.changed(this); }
    QString unsavedWorkText() const override;

signals:
    // Once, as the sheet closes (unless the document was deleted from it).
    void saved(const StudioDocument& document);
    void deleteRequested(const StudioDocument& document);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish();

    StudioDocument m_document;
    Services m_services;
    MacEditorController* m_controller;
    QLineEdit* m_title = nullptr;
    MacRichTextView* m_text = nullptr;
    MacClientPickerMenu* m_clientPicker = nullptr;
    MacProjectPickerMenu* m_projectPicker = nullptr;
    QLabel* m_wordCount = nullptr;
    bool m_finished = false;
    TypedTextBaseline m_typed;
};

// A formatting button of the editors' toolbars: a symbol on a small rounded plate.
QAbstractButton* makeFormatButton(const QString& symbol, const QString& help, QSize size,
                                  qreal radius, const ThemeColor& foreground,
                                  const ThemeColor& fill, QWidget* parent);
