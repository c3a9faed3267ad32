#pragma once

#include <QWidget>

#include <optional>

class CapsMeta;
class HMRCConnection;
class QLabel;
class QVBoxLayout;
class SturdyButton;
struct HMRCCalculationSummary;

// HMRC's own view of one tax year: asks for an in-year calculation and shows its headline
// figures under HMRC's caveat. Hidden (taking no space) while there is no connection.
class MacHMRCCalculationCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacHMRCCalculationCard)

public:
    MacHMRCCalculationCard(int taxYearStart, HMRCConnection& hmrc, QWidget* parent = nullptr);
    ~MacHMRCCalculationCard() override;

    static QString disclaimer(const HMRCCalculationSummary& summary);
    // "yyyy-MM-dd" as "d MMMM yyyy"; other text as it is.
    static QString prettyDate(const QString& text);
    // An ISO 8601 moment (with or without fractions) as "d MMMM yyyy"; today without one.
    static QString prettyDate(const std::optional<QString>& timestamp);

private:
    void refresh();

    int m_taxYearStart;
    HMRCConnection& m_hmrc;
    CapsMeta* m_count = nullptr;
    SturdyButton* m_button = nullptr;
    QWidget* m_figures = nullptr;
    QVBoxLayout* m_figureRows = nullptr;
    QLabel* m_caveat = nullptr;
    QLabel* m_error = nullptr;
};

// The two year-end steps: the final calculation, then the declaration that files the year.
class MacFinalDeclarationCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacFinalDeclarationCard)

public:
    MacFinalDeclarationCard(int taxYearStart, HMRCConnection& hmrc, QWidget* parent = nullptr);
    ~MacFinalDeclarationCard() override;

private:
    void refresh();

    int m_taxYearStart;
    HMRCConnection& m_hmrc;
    SturdyButton* m_calculate = nullptr;
    SturdyButton* m_submit = nullptr;
    QLabel* m_result = nullptr;
};
