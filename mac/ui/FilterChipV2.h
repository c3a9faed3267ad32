#pragma once

#include <QAbstractButton>

// A filter capsule: green and black text when on, faint ink with a hairline when off.
// It emits clicked(); the owner decides whether it is on.
class FilterChipV2 final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterChipV2)

public:
    FilterChipV2(const QString& label, bool isOn, QWidget* parent = nullptr);
    ~FilterChipV2() override;

    bool isOn() const { return m_isOn; }
    void setOn(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isOn;
};
