#pragma once

#include <QWidget>

class MacUpdateChecker;

// The floating notice of a newer direct-download release: its version, a way to the official
// download page and a close button; it installs nothing. Shows only while the checker has a
// release and the banner has not been dismissed.
class MacUpdateNotificationBanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacUpdateNotificationBanner)

public:
    explicit MacUpdateNotificationBanner(MacUpdateChecker& checker, QWidget* parent = nullptr);
    ~MacUpdateNotificationBanner() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    MacUpdateChecker& m_checker;
};
