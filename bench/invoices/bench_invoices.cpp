// bench_invoices: a one-page invoice PDF and a 60-line invoice through the invoice exporter,
// each against QPdfWriter writing one page of the same text with no layout, in the same run.
// Run with QT_QPA_PLATFORM=offscreen.
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "invoices/MacInvoicePDF.h"
#include "models/MoneyRecords.h"
#include "models/Preferences.h"
#include "models/Uuid.h"
#include "stores/SettingsStore.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Makes invoices of a chosen length and times turning each into PDF bytes in memory, once through
// the exporter and once by drawing prepared lines with QPainter. The World holds the two invoices
// and the settings the exporter reads, while textOf gives the floor similar wording. main binds
// each invoice to both functions, so the two sides of a ratio always work from the same object.
Invoice invoiceWith(int lines)
{
    Invoice invoice;
    invoice.id = Uuid::random();
    invoice.invoiceNumber = 128;
    invoice.clientName = u"Northwind Trading Ltd"_s;
    invoice.project = u"Spring campaign"_s;
    // A fixed moment, not the current time, so the dates on the page are the same in every run.
    // The due date is 30 days, or 2,592,000 seconds, later.
    invoice.date = Date::fromUnixSeconds(1'780'000'000);
    invoice.dueDate = invoice.date.addingSeconds(30 * 86400.0);
    invoice.status = Invoice::InvoiceStatus::sent;
    // Amounts rise by 12.50 a line: three lines are 450, 462.50 and 475, which add up to 1,387.50.
    for (int i = 0; i < lines; ++i)
        invoice.lineItems.append({Uuid::random(),
                                  u"Design and build, stage %1 of the campaign site"_s.arg(i + 1),
                                  450.0 + 12.5 * i});
    return invoice;
}

struct World
{
    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SettingsStore> settings;
    // Made once and kept in the static World, so the references that main's lambdas hold stay
    // valid while the benchmarks run.
    Invoice short3 = invoiceWith(3);
    Invoice long60 = invoiceWith(60);

    World()
    {
        preferences = std::make_unique<Preferences>(folder.filePath(u"preferences.ini"_s));
        // Takes the preferences by dereferencing them, so they must be created first.
        settings = std::make_unique<SettingsStore>(*preferences);
        // textOf repeats the business name, bank details and footer as literals. Change them in
        // both places, or the two sides will no longer write the same text.
        settings->setBusinessName(u"Fern & Field Studio"_s);
        settings->setBankName(u"Northern Bank"_s);
        settings->setAccountName(u"Fern & Field Studio"_s);
        settings->setSortCode(u"12-34-56"_s);
        settings->setAccountNumber(u"12345678"_s);
        settings->setInvoiceFooter(u"Thank you for your business."_s);
    }
};

World& world()
{
    static World w;
    return w;
}

// The texts the page shows, one a line: what the floor writes with no layout at all.
QStringList textOf(const Invoice& invoice)
{
    // A missing project gives an empty string, which still takes up a line. With the four lines
    // here and three at the end, an invoice of 3 items makes 10 lines and one of 60 makes 67.
    QStringList lines{u"Fern & Field Studio"_s, u"INVOICE #%1"_s.arg(invoice.invoiceNumber),
                      invoice.clientName, invoice.project.value_or(QString())};
    for (const InvoiceLineItem& item : invoice.lineItems)
        lines << item.description + u"  £"_s + QString::number(item.amount, 'f', 2);
    lines << u"Total £"_s + QString::number(invoice.amount(), 'f', 2)
          << u"Northern Bank 12-34-56 12345678"_s << u"Thank you for your business."_s;
    return lines;
}

void floorPage(benchmark::State& state, const Invoice& invoice)
{
    // Prepared outside the loop, so the floor's time covers writing the PDF but not formatting the
    // strings.
    const QStringList lines = textOf(invoice);
    BenchRounds::loop(state, [&] {
        QByteArray bytes;
        {
            // The inner block matters: at its end the painter, writer and buffer are destroyed in
            // that order, which finishes the PDF before the size of bytes is read.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            // At 72 dots an inch one painter unit is one point, so the positions below are in
            // points.
            writer.setResolution(72);
            writer.setPageLayout(
                QPageLayout(QPageSize(MacInvoicePDFView::pageSize, QPageSize::Point),
                            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            QPainter painter(&writer);
            painter.setFont(QFont(QGuiApplication::font().family(), 10));
            // The baseline of the first line; each later one is 12 points lower. For 67 lines the
            // last is at 40 + 66 * 12 = 832. No new page is started, however many lines there are.
            qreal y = 40;
            for (const QString& line : lines) {
                painter.drawText(QPointF(40, y), line);
                y += 12;
            }
        }
        benchmark::DoNotOptimize(bytes.size());
    });
}

void exporterPage(benchmark::State& state, const Invoice& invoice)
{
    World& w = world();
    BenchRounds::loop(state, [&] {
        const std::optional<QByteArray> pdf =
            MacInvoicePDFExporter::pdfData(invoice, *w.settings, *w.preferences);
        // An empty result counts as size 0 and does not stop the benchmark.
        benchmark::DoNotOptimize(pdf ? pdf->size() : 0);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    World& w = world();
    // Turns a function of state and invoice into one of state alone. The invoice is captured by
    // reference, so pass only one that outlives the run, never a temporary.
    const auto of = [](void (*fn)(benchmark::State&, const Invoice&), const Invoice& invoice) {
        return [fn, &invoice](benchmark::State& state) {
            fn(state, invoice);
        };
    };
    BenchRounds::against("invoiceOnePage", of(exporterPage, w.short3), of(floorPage, w.short3));
    BenchRounds::against("invoice60Lines", of(exporterPage, w.long60), of(floorPage, w.long60));
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to QPdfWriter writing a page of the same text with no layout, "
                "alternating with it\n");
    BenchRounds::report(reporter, "invoiceOnePage", "one-page invoice PDF");
    BenchRounds::report(reporter, "invoice60Lines", "60-line invoice PDF");
    benchmark::Shutdown();
    return 0;
}
