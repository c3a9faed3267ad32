#pragma once

#include <QWidget>

class DialogService;
class MacTimeV2;
class QLabel;
class ShellStores;

// The Time section's screen. Its entries are read on a thread of their own: until that read
// ends the section says they are loading (never that nothing is logged), and the entries come
// once it has, so opening Time never waits for the file on this thread.
class TimeSectionHost final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeSectionHost)

public:
    TimeSectionHost(ShellStores& stores, QWidget* parent = nullptr);
    ~TimeSectionHost() override;

    // The section with its entries; none while they are being read.
    MacTimeV2* screen() const { return m_screen; }
    // "Loading your time entries…"; none once the entries show.
    QLabel* loadingLabel() const { return m_loading; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showEntries();
    void dropTimerRequest();

    ShellStores& m_stores;
    MacTimeV2* m_screen = nullptr;
    QLabel* m_loading = nullptr;
};
