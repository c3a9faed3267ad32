#pragma once

#include "hmrc/MTDPeriodicUpdate.h"
#include "ui/MacThemeV2.h"

#include <QDialog>

class Clock;
class HMRCConnection;
class HMRCTextButton;
class QLabel;
class QScrollArea;
class SturdyButton;

// One cumulative quarterly update before it goes to HMRC: the quarter, its figures, the exact
// JSON body, and a footer to submit it through the connection or close. It only reads the
// connection's fields; what a submission says appears in its message line.
class MacMTDSubmissionPreview final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacMTDSubmissionPreview)

public:
    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 640;

    MacMTDSubmissionPreview(const MTDPeriod& period, const MTDPeriodicUpdate& update,
                            const QString& currency, HMRCConnection& hmrc, const Clock& clock,
                            QWidget* parent = nullptr);
    ~MacMTDSubmissionPreview() override;

    bool showRaw() const { return m_showRaw; }

    // The currency symbol before the amount rounded to whole pounds, grouped, half to even.
    static QString amountText(const QString& currency, double amount);
    static QString whole(double amount);
    // "yyyy-MM-dd" as "d MMM", with its year outside today's; other text as it is.
    static QString prettyDate(const QString& text, QDate today);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void refresh();
    void toggleRaw();
    void copyJSON();
    void submit();

    MTDPeriod m_period;
    MTDPeriodicUpdate m_update;
    QString m_currency;
    HMRCConnection& m_hmrc;
    // The UK calendar's day when the sheet opened.
    QDate m_today;
    bool m_showRaw = false;

    QScrollArea* m_scroll = nullptr;
    std::optional<ColorScheme> m_barScheme;
    QLabel* m_notice = nullptr;
    HMRCTextButton* m_rawToggle = nullptr;
    QWidget* m_rawPanel = nullptr;
    QLabel* m_message = nullptr;
    SturdyButton* m_submit = nullptr;
    SturdyButton* m_done = nullptr;
    SturdyButton* m_donePrimary = nullptr;
};
