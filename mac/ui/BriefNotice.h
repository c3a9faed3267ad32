#pragma once

#include <QLabel>

class QTimer;

// A short line near the foot of a window that confirms what just happened ("Saved
// report.csv") and goes by itself; it takes no input and assistive tools read it out.
class BriefNotice final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BriefNotice)

public:
    static constexpr int shownMs = 2600;

    // Shows text over the window that holds anchor, in place of a notice already there.
    static BriefNotice* post(QWidget* anchor, const QString& text);
    ~BriefNotice() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit BriefNotice(QWidget* window);
    void place();

    QTimer* m_timer = nullptr;
};
