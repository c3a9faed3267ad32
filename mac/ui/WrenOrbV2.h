#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>

class OverflowPaintEffect;
class QPainter;
class QTimer;

// The assistant's emblem: a glowing green sphere that breathes while idle, glows stronger
// while thinking and sends out one ring when an answer lands. The host picks size and mode.
class WrenOrbV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenOrbV2)

public:
    enum class OrbMode
    {
        idle,
        thinking,
        burst
    };
    Q_ENUM(OrbMode)

    WrenOrbV2(qreal size, OrbMode mode, QWidget* parent = nullptr);
    ~WrenOrbV2() override;

    qreal orbSize() const { return m_size; }
    // A host that grows or shrinks the orb (the dashboard entering its chat) sets the new
    // size here; the layers are drawn again at that size.
    void setOrbSize(qreal size);
    OrbMode mode() const { return m_mode; }
    // Every change (not the first showing) restarts loops or fires the burst.
    void setMode(OrbMode mode);

    // The animated state, for hosts that sync to it and for tests.
    qreal breath() const;
    qreal pulse() const;
    qreal drift() const;
    qreal burstScale() const { return m_burstScale; }
    qreal burstOpacity() const { return m_burstOpacity; }
    // 2.4 while thinking, 1 otherwise; follows the mode at once.
    qreal intensity() const;
    // The running swing length of the breath loop, in seconds (4.0 idle, 1.6 thinking).
    qreal breathSwing() const { return m_loops[0].swing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Whether the motion runs now: it stops while the orb or its window is hidden or
    // minimised, and after the application has been in the background for a while.
    bool isAnimating() const;
    // The frame interval the motion runs at: slow breathing needs few frames, a burst more.
    int frameIntervalMs() const;
    static constexpr int dormantAfterMs = 10000;
    // A host that covers the orb with a layer of its own pauses it: nothing ticks or paints
    // for an orb nobody can see.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Tests: a shorter wait before the orb rests in the background.
    void setDormantAfterForTesting(int milliseconds);

    // Paints the orb centred on centre; also used where no widget is wanted (images).
    void paintOrb(QPainter& painter, QPointF centre) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Sprite
    {
        QImage image;
        qreal half = 0; // the image's half side, in points
    };
    void ensureSprites(qreal dpr) const;

    struct Loop
    {
        qreal position = 0; // 0..2 along one swing up and back
        qreal swing = 1;    // seconds per swing (0 to 1)
    };
    void startLoops(bool thinking);
    void startBurst();
    void tick();
    void updateTimer();
    void updateGlow();
    void updateOverflow();
    void onApplicationState(Qt::ApplicationState state);
    static qreal phaseOf(const Loop& loop);

    qreal m_size;
    OrbMode m_mode;
    Loop m_loops[3]; // breath, pulse, drift
    qreal m_burstScale = 1.0;
    qreal m_burstOpacity = 0.0;
    bool m_bursting = false;
    qint64 m_burstStartMs = 0;
    QTimer* m_timer;
    QTimer* m_dormancy;
    bool m_dormant = false;
    bool m_paused = false;
    QPointer<QWidget> m_watchedWindow;
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
    OverflowPaintEffect* m_overflow;
    // The layers drawn once; frames only move, scale and fade them.
    mutable std::array<Sprite, 7> m_sprites;
    mutable qreal m_spriteDpr = 0;
};
