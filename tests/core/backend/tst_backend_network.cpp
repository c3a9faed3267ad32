// The shared network manager's lifetime against the application's.
#include "TestMain.h"
#include "backend/SupabaseManager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTest>

class TestBackendNetwork final : public QObject
{
    Q_OBJECT

private slots:
    // The manager's thread must be joined while the application still exists: an event it
    // handled while the application cleared its instance would crash the process at exit.
    // Twice, as a second application in the same process gets a manager of its own.
    void managerGoesBeforeTheApplication()
    {
        for (int round = 0; round < 2; ++round) {
            QObject context;
            bool destroyed = false;
            bool applicationStood = false;
            {
                int argc = 1;
                char name[] = "tst_backend_network";
                char* argv[] = {name, nullptr};
                QCoreApplication app(argc, argv);
                connect(&SupabaseManager::network(), &QObject::destroyed, &context, [&] {
                    destroyed = true;
                    applicationStood = QCoreApplication::instance() != nullptr;
                });
            }
            QVERIFY2(destroyed, qPrintable(QString::number(round)));
            QVERIFY2(applicationStood, qPrintable(QString::number(round)));
        }
    }
};

WORKLOOM_TEST_APPLESS_MAIN(TestBackendNetwork)
#include "tst_backend_network.moc"
