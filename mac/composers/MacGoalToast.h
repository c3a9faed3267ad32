#pragma once

#include <QWidget>

class QVariantAnimation;

// The card that confirms a creation: "<kind> created", the step toward the yearly goal and
// a thin progress bar. Painted whole, so it can slide and fade as one.
class MacGoalToast final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacGoalToast)

public:
    // Room around the card for its shadow.
    static constexpr int shadowMargin = 24;
    static constexpr qreal trackWidth = 180;

    MacGoalToast(const QString& kind, double progress, const QString& goalLabel,
                 QWidget* parent = nullptr);
    ~MacGoalToast() override;

    QString titleText() const { return m_title; }
    QString goalText() const { return m_goal; }
    // The bar's filled width: the track times progress, capped at the whole track.
    qreal fillWidth() const;
    QRect cardRect() const;

    // Slides up from below while fading in; instant with animations off.
    void present();
    // Slides down while fading out, then emits dismissed (at once with animations off).
    void dismiss();
    // 0 hidden below, 1 in place.
    qreal appearance() const { return m_appearance; }

    QSize sizeHint() const override;

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(qreal target);

    QString m_title;
    QString m_goal;
    double m_progress;
    qreal m_appearance = 1;
    QVariantAnimation* m_animation = nullptr;
};
