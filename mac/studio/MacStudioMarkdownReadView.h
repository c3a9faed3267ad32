#pragma once

#include "ui/MacThemeV2.h"

#include <QStringView>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

class QTextCursor;
class QTextCharFormat;
class QTextDocument;

// One text block of a document as the read view draws it: each line by its kind (headings,
// bullets, checklists, quotes, dividers, paragraphs) with inline emphasis, all selectable.
// The page is one text document built line by line; the markers (dots, boxes, quote bars,
// rules) are painted over it for the lines on screen only.
class MacStudioMarkdownReadView final : public QTextBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacStudioMarkdownReadView)

public:
    using LinkOpener = std::function<void(const QUrl&)>;

    explicit MacStudioMarkdownReadView(const QString& content, QWidget* parent = nullptr);
    ~MacStudioMarkdownReadView() override;

    QString content() const { return m_content; }
    void setContent(const QString& content);
    // Links open through this (the desktop's handler by default), and only for http, https
    // and mailto targets.
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

    // Fills the document with the content drawn in that appearance. With work, also the steps
    // taken over the content, its lines and their spans: a measure of the cost that no clock
    // disturbs (the document's own layout is Qt's, and not counted).
    static void render(QTextDocument& document, QStringView content, ColorScheme scheme,
                       qsizetype* work = nullptr);
    // Appends the line's inline text at the cursor in the base format with emphasis applied;
    // links get the accent and an anchor only when they may be opened. With work, the steps
    // of its parse and of each span inserted are added to it.
    static void inlineText(QTextCursor& cursor, QStringView text, const QTextCharFormat& base,
                           ColorScheme scheme, qsizetype* work = nullptr);

    // The page height at that width; the view keeps itself this high.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void fitHeight();
    void openAnchor(const QUrl& url);

    QString m_content;
    std::optional<ColorScheme> m_builtScheme;
    LinkOpener m_openLink;
};
