#pragma once

#include "ui/MacThemeV2.h"

#include <QWidget>

class QPainter;

// A tiny upper-case caption in a colour the caller picks; never truncated or wrapped.
class CapsMeta final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CapsMeta)

public:
    CapsMeta(const QString& text, const ThemeColor& color, QWidget* parent = nullptr);
    ~CapsMeta() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const ThemeColor& color);
    // What is drawn: the text in capitals.
    QString displayText() const { return m_text.toUpper(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // A caption of this text: its size, and its painting into rect (a row drawing its parts
    // itself paints its captions so too).
    static QSize sizeFor(const QString& text);
    static void paint(QPainter& painter, const QRectF& rect, const QString& text,
                      const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ThemeColor m_color;
};
