#pragma once

#include "ui/MacThemeV2.h"

#include <QWidget>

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ThemeColor m_color;
};
