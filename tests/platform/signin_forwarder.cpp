// The second process of the hand-off, as the URL-scheme handler starts it:
// signin_forwarder <server name> <callback URL>; exit status 0 when the URL was delivered.
#include "platform/SignInHandoff.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const std::optional<QUrl> url = SignInHandoff::callbackUrlFromArguments(arguments.mid(1));
    if (!url)
        return 3;
    return SignInHandoff::forwardToRunningInstance(arguments.at(1), {*url}) ? 0 : 1;
}
