#include "TestMain.h"
#include "WrenPlanProperty.h"

#include <QMap>
#include <QTest>

namespace {

// Enough seeds that each fault the property knows is found within them.
constexpr quint32 seeds = 2000;
constexpr quint32 perRow = 250;

} // namespace

// The reply-handling invariants over generated cases, from fixed seeds (the fuzz target runs
// the same generator over the fuzzer's bytes).
class TestWrenPlanProperty : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invariantsHold_data();
    void invariantsHold();
    void survey();
};

void TestWrenPlanProperty::invariantsHold_data()
{
    QTest::addColumn<quint32>("firstSeed");
    for (quint32 first = 0; first < seeds; first += perRow)
        QTest::addRow("seeds %u-%u", first, first + perRow - 1) << first;
}

void TestWrenPlanProperty::invariantsHold()
{
    QFETCH(quint32, firstSeed);
    for (quint32 seed = firstSeed; seed < firstSeed + perRow; ++seed) {
        WrenPlanProperty::Choices choices = WrenPlanProperty::Choices::seeded(seed);
        const QString broken = WrenPlanProperty::check(choices);
        if (!broken.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(broken)));
    }
}

// WRENPLAN_SURVEY=N runs N seeds and prints how often each kind of failure came up, and the
// first seed of each; without it, nothing is run.
void TestWrenPlanProperty::survey()
{
    const quint32 count = qEnvironmentVariableIntValue("WRENPLAN_SURVEY");
    if (count == 0)
        QSKIP("WRENPLAN_SURVEY is not set");
    QMap<QString, std::pair<int, quint32>> kinds;
    for (quint32 seed = 0; seed < count; ++seed) {
        WrenPlanProperty::Choices choices = WrenPlanProperty::Choices::seeded(seed);
        const QString broken = WrenPlanProperty::check(choices);
        if (broken.isEmpty())
            continue;
        if (qEnvironmentVariableIsSet("WRENPLAN_SHOW"))
            qInfo("seed %u: %s", seed, qPrintable(broken));
        auto& [times, first] = kinds[broken.section(u':', 0, 0).section(u'\n', 0, 0)];
        if (times++ == 0)
            first = seed;
    }
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        qInfo("%5d  first at seed %5u  %s", it->first, it->second, qPrintable(it.key()));
    qInfo("name-rule cases left out: %d", WrenPlanProperty::nameRuleCases);
}

WORKLOOM_TEST_GUILESS_MAIN(TestWrenPlanProperty)
#include "tst_wrenplanproperty.moc"
