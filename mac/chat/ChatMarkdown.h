#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

// The inline markdown a chat bubble shows: bold, italics, strike-through, code and links.
// Everything else is text: HTML tags, images, headings and lists are shown as typed.
namespace ChatMarkdown {

// Rich text for a QLabel or QTextDocument, built from escaped text only; newlines and runs
// of spaces are kept by the wrapper's pre-wrap style. Links are written in linkColor, so
// the text belongs to one appearance. With work, also the parser's steps over the text and
// its tables: a measure of its cost that no clock disturbs.
QString toHtml(const QString& markdown, const QColor& linkColor, qsizetype* work = nullptr);

// The text without its markup: what a reader sees, for copying and accessible names.
QString toPlainText(const QString& markdown);

// Only web and mail links open; javascript:, file: and the rest stay plain text.
bool isOpenableLink(const QUrl& url);

} // namespace ChatMarkdown
