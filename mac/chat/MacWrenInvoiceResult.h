#pragma once

#include "models/AssistantRecords.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QAbstractButton>
#include <QLocale>

class QPainter;

// What a result card shows: its symbol, two lines, the open indicator and what assistive tools
// read. "Found" means the record the artifact names is still stored.
struct ResultCardContent
{
    QString symbol;
    QString title;
    QString subtitle;
    QString accessibleName;
    bool found = false;

    bool operator==(const ResultCardContent&) const = default;
};

namespace MacWrenResultCards {

constexpr int maximumWidth = 430;
constexpr qreal padding = 12;
constexpr qreal spacing = 11;
constexpr qreal tileSize = 34;
constexpr qreal radius = 13;
constexpr qreal shadowRadius = 16;
constexpr qreal shadowOffset = 7;

// The symbol followed by the amount in the locale's decimal style, no fraction digits for a
// whole amount, else two.
QString amountText(double amount, const QString& currencySymbol, const QLocale& locale = QLocale());
// "Brief", "Proposal", "Contract", else "Document".
QString kindText(const std::optional<StudioDocument>& document,
                 const std::optional<QString>& artifactDocumentType);
QString icon(const std::optional<StudioDocument>& document);

ResultCardContent invoiceCard(const WrenMessageArtifact& artifact,
                              const std::optional<Invoice>& invoice, const QString& currencySymbol,
                              const QLocale& locale = QLocale());
ResultCardContent documentCard(const WrenMessageArtifact& artifact,
                               const std::optional<StudioDocument>& document);
ResultCardContent taskCard(const WrenMessageArtifact& artifact,
                           const std::optional<FreelanceTask>& task);

// The card's height; its width is the row's, at most maximumWidth.
int height();
// Paints the card in rect (the shadow falls below it, outside rect).
void paint(QPainter& painter, const QRectF& rect, const ResultCardContent& content,
           const QWidget* widget);

} // namespace MacWrenResultCards

// One card under an assistant message: it names the created record and opens it on click
// (clicked()); while the record is missing it is muted and disabled.
class MacWrenResultCard : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrenResultCard)

public:
    explicit MacWrenResultCard(const ResultCardContent& content, QWidget* parent = nullptr);
    ~MacWrenResultCard() override;

    const ResultCardContent& content() const { return m_content; }
    void setContent(const ResultCardContent& content);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResultCardContent m_content;
};

class MacWrenInvoiceResultCard final : public MacWrenResultCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrenInvoiceResultCard)

public:
    MacWrenInvoiceResultCard(const WrenMessageArtifact& artifact,
                             const std::optional<Invoice>& invoice, const QString& currencySymbol,
                             QWidget* parent = nullptr);
    ~MacWrenInvoiceResultCard() override;
};

class MacWrenDocumentResultCard final : public MacWrenResultCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrenDocumentResultCard)

public:
    MacWrenDocumentResultCard(const WrenMessageArtifact& artifact,
                              const std::optional<StudioDocument>& document,
                              QWidget* parent = nullptr);
    ~MacWrenDocumentResultCard() override;
};

class MacWrenTaskResultCard final : public MacWrenResultCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrenTaskResultCard)

public:
    MacWrenTaskResultCard(const WrenMessageArtifact& artifact,
                          const std::optional<FreelanceTask>& task, QWidget* parent = nullptr);
    ~MacWrenTaskResultCard() override;
};
