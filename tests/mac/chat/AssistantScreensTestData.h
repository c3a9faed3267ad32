/*
 * Builds in-memory chat messages for tests and optionally writes rendered images out as PNG files.
 */
#pragma once

#include "models/AssistantRecords.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QUuid>

// Saved for a look by eye when WORKLOOM_SCREENSHOT_DIR names a folder.
inline void keepAssistantScreenshot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("WORKLOOM_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // QImage::save does not create missing folders, so the path must exist first.
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

inline ChatMessage chatMessage(const QString& content, bool isUser)
{
    ChatMessage m;
    // A fresh random id keeps messages with identical text distinct.
    m.id = QUuid::createUuid();
    m.content = content;
    m.isUser = isUser;
    return m;
}
