// libFuzzer target for the statement reader: any bytes, read as UTF-8, must parse without a
// crash or hang, and the result must keep the reader's promises.
#include "stores/StatementCSV.h"

#include <QSet>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    StatementCSV::Context context = StatementCSV::Context::forYear(2026);
    context.zone = QTimeZone::utc();
    const StatementCSV::Result result = StatementCSV::parse(text, context);
    // Exactly one of the two carries the result.
    if (result.rows.isEmpty() == !result.error.has_value())
        std::abort();
    QSet<QString> keys;
    for (const StatementCSV::Row& row : result.rows) {
        if (row.amount == 0.0 || !std::isfinite(row.amount)
            || std::fabs(row.amount) > StatementCSV::largestAmount || !row.date.isFinite()
            || !row.key.startsWith(QStringLiteral("csv|")) || keys.contains(row.key))
            std::abort();
        keys.insert(row.key);
    }
    return 0;
}
