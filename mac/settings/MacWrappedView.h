#pragma once

#include "settings/WrappedSlides.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class DialogService;
class DocumentStore;
class ExpenseStore;
class InvoiceStore;
class QVBoxLayout;
class SettingsStore;
class SturdyButton;
class TaskStore;

struct WrappedServices
{
    InvoiceStore& invoices;
    TaskStore& tasks;
    DocumentStore& documents;
    ExpenseStore& expenses;
    SettingsStore& settings;
    // The longest green run in days, as the streak keeps it.
    std::function<int()> longestGreenRun;
    DialogService& dialogs;
    const Clock& clock;
};

// The portrait share image of the year: 540 by 675 points drawn at twice the scale, so
// 1080 by 1350 pixels, on a fixed near-black whatever the appearance.
namespace WrappedShareCard {
QImage render(const WrappedStats& stats, const QString& currencySymbol,
              const QLocale& locale = QLocale());
}

// The year in review: a full-window slideshow of the calendar year's figures. A click on the
// background or "Next" moves on, "Back" goes back; the close button or "Done" ends it. The
// figures are taken once, when the view first comes on screen.
class MacWrappedView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrappedView)

public:
    MacWrappedView(WrappedServices services, std::function<void()> onClose,
                   QWidget* parent = nullptr);
    ~MacWrappedView() override;

    int index() const { return m_index; }
    QList<WrappedSlides::Kind> slides() const;
    const std::optional<WrappedStats>& stats() const { return m_stats; }
    void advance();
    void back();
    // Renders the card and asks where to save it; nothing is reported either way.
    void saveShareCard();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();

    WrappedServices m_services;
    std::function<void()> m_onClose;
    std::optional<WrappedStats> m_stats;
    int m_index = 0;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_marks = nullptr;
    SturdyButton* m_back = nullptr;
    SturdyButton* m_next = nullptr;
};
