/*
 * Builds the records the Studio tests start from, and takes pictures of widgets. Documents,
 * blocks, columns and rows each get a fresh random id, so two calls with the same text give
 * different records. For a picture, shoot() lets the layouts settle, grabs the widget and saves it
 * where shotPath() points, and distinctColours() can then tell how varied an image is.
 */
#pragma once

#include "models/JsonCoding.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTimeZone>
#include <QWidget>

// Record builders and the screenshot helpers of the Studio tests.
namespace StudioTestData {

inline Date at(int year, int month, int day, int hour = 12)
{
    return Date::fromDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone("Europe/London")));
}

inline StudioDocument doc(const QString& title, const QString& content, Date updated,
                          std::optional<QString> client = std::nullopt,
                          std::optional<QString> project = std::nullopt)
{
    StudioDocument d;
    d.id = QUuid::createUuid();
    d.title = title;
    d.content = content;
    // The preview is one line of at most 120 characters: "Call Ana\nabout the quote" becomes "Call
    // Ana about the quote".
    QString preview = content;
    preview.replace(u'\n', u' ');
    d.preview = preview.left(120);
    d.createdAt = updated;
    d.updatedAt = updated;
    d.clientName = client;
    d.project = project;
    return d;
}

inline QByteArray blocksJson(const QList<StudioDocumentBlock>& blocks)
{
    StudioDocumentBlocks b;
    b.blocks = blocks;
    return *Json::encodeText(b).toOptional();
}

inline StudioDocumentBlock textBlock(const QString& text)
{
    return {QUuid::createUuid(), StudioDocumentBlock::Kind::text, text, std::nullopt};
}

inline StudioDocumentBlock tableBlock(const DocumentGridData& grid)
{
    return {QUuid::createUuid(), StudioDocumentBlock::Kind::table, std::nullopt, grid};
}

inline DocumentGridData grid(const QStringList& titles, const QList<QStringList>& rows)
{
    DocumentGridData g;
    for (const QString& t : titles)
        g.columns.append({QUuid::createUuid(), t});
    // Cells carry no column id, so they must come in the same order as the titles.
    for (const QStringList& cells : rows)
        g.rows.append({QUuid::createUuid(), cells});
    return g;
}

inline QString shotPath(const QString& name)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

inline int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    // Every fifth pixel each way is read, 180 by 140 of them for a 900 by 700 image. Thin lines
    // can be missed, so the count is a lower bound.
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

inline QImage shoot(QWidget* widget, const QString& name)
{
    // Height changes travel up the nested layouts one event-loop turn per level.
    for (int turn = 0; turn < 8; ++turn)
        QCoreApplication::processEvents();
    const QImage image = widget->grab().toImage();
    image.save(shotPath(name));
    return image;
}

} // namespace StudioTestData
