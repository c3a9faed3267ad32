#pragma once

#include "SectionFixture.h"
#include "models/MoneyRecords.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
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

// A label's text under root; "(missing)" when no label has that name.
inline QString labelText(QWidget* root, const QString& name)
{
    auto* label = findWidget<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(missing)");
}

// What a test sends the backend directly (a payment account of its own, a payment made):
// the JSON answer, empty when none arrived.
inline QJsonObject postJson(const QString& url, const QString& token, const QJsonObject& body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Content-Type", "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = manager.post(request, QJsonDocument(body).toJson());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

inline QString stripeFunctionUrl(SectionFixture& fixture)
{
    return fixture.server().url() + QStringLiteral("/functions/v1/stripe-connect");
}

// A payment account made on the fixture's backend for the holder of token: its id, or empty.
inline QString connectStripeAccount(SectionFixture& fixture, const QString& token)
{
    return postJson(stripeFunctionUrl(fixture), token,
                    {{QStringLiteral("action"), QStringLiteral("connect-account")}})
        .value(QStringLiteral("accountId"))
        .toString();
}

// The light and dark rows of a screenshot table.
inline void addAppearanceRows()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}
