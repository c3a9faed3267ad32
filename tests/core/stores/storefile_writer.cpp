// Saves a growing client list in a loop until it is killed; tst_storefile kills it at random
// moments and checks that the file it leaves behind loads. A line on stdout after each save
// tells the test how far it got.
#include "models/Uuid.h"
#include "models/WorkRecords.h"
#include "stores/RecordFile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    RecordFile<Client> file(StoreFileOptions{
        args.at(1), QStringLiteral("clients.json"), StoreFileVariant::robust, true, {}, {}});
    QList<Client> clients = file.load().value_or(QList<Client>());
    for (int i = 0;; ++i) {
        Client c;
        c.id = Uuid::random();
        c.name = QStringLiteral("Client %1").arg(i);
        c.notes = QString(2000, QLatin1Char('n'));
        c.updatedAt = Date(i);
        clients.append(c);
        if (clients.size() > 3000)
            clients.removeFirst();
        file.save(clients);
        file.flush();
        std::printf("saved %d\n", i + 1);
        std::fflush(stdout);
    }
}
