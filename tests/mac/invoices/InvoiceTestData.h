#pragma once

#include "MoneyRecords.h"
#include "SectionFixture.h"

#include <QDir>
#include <QImage>
#include <QWidget>

// Small invoices for the sheet tests, dated on the fixture's day.
inline Invoice testInvoice(int number, const QString& client, const QList<double>& amounts,
                           Invoice::InvoiceStatus status = Invoice::InvoiceStatus::draft)
{
    Invoice invoice;
    invoice.id = QUuid::createUuid();
    invoice.invoiceNumber = number;
    invoice.clientName = client;
    invoice.status = status;
    invoice.date = SectionFixture::defaultNow();
    int n = 0;
    for (double amount : amounts) {
        InvoiceLineItem item;
        item.id = QUuid::createUuid();
        item.description = QStringLiteral("Line %1").arg(++n);
        item.amount = amount;
        invoice.lineItems.append(item);
    }
    return invoice;
}

// Saved for a look by eye when WORKLOOM_SCREENSHOT_DIR names a folder.
inline void keepScreenshot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("WORKLOOM_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}
