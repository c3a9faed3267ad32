#include "TestMain.h"
#include "WrenPlanProperty.h"

#include <QTest>

// The reply-handling invariants over generated cases, from fixed seeds (the fuzz target runs
// the same generator over the fuzzer's bytes).
class TestWrenPlanProperty : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invariantsHold_data();
    void invariantsHold();
};

void TestWrenPlanProperty::invariantsHold_data()
{
    QTest::addColumn<quint32>("firstSeed");
    for (quint32 first = 0; first < 200; first += 100)
        QTest::addRow("seeds %u-%u", first, first + 99) << first;
}

void TestWrenPlanProperty::invariantsHold()
{
    QFETCH(quint32, firstSeed);
    for (quint32 seed = firstSeed; seed < firstSeed + 100; ++seed) {
        WrenPlanProperty::Choices choices = WrenPlanProperty::Choices::seeded(seed);
        const QString broken = WrenPlanProperty::check(choices);
        if (!broken.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(broken)));
    }
}

WORKLOOM_TEST_GUILESS_MAIN(TestWrenPlanProperty)
#include "tst_wrenplanproperty.moc"
