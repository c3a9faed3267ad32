#pragma once

#include "ui/MacThemeV2.h"

#include <QWidget>

// The capital title of a group in a list, with a rule over the rest of the width.
class GroupHeaderV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupHeaderV2)

public:
    GroupHeaderV2(const QString& title, const ThemeColor& tint, QWidget* parent = nullptr);
    ~GroupHeaderV2() override;

    void setTitle(const QString& title);
    void setTint(const ThemeColor& tint);
    QString displayTitle() const { return m_title.toUpper(); }
    // The rule is a hairline for the caption tint, otherwise the tint made faint.
    ThemeColor ruleColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    ThemeColor m_tint;
};
