#pragma once

#include "models/MoneyRecords.h"
#include "models/WorkRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

// Which invoice holds a time entry. An invoice made from time names each line by the entry it
// bills; a line made before that is known by the entry's client, worth and description.
class TimeInvoiceLinks final
{
public:
    TimeInvoiceLinks() = default;
    explicit TimeInvoiceLinks(const QList<Invoice>& invoices);

    // The number of the invoice holding the entry's time, or none.
    std::optional<int> invoiceNumber(const TimeEntry& entry) const;

private:
    struct Line
    {
        QString description;
        int number = 0;
    };

    QHash<QUuid, int> m_byLine;
    QHash<QByteArray, QList<Line>> m_byClientAmount;
};
