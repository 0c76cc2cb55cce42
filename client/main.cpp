#include "shared/headless.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    selectHeadlessPlatformIfNeeded();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zwatter"));
    QCoreApplication::setApplicationName(QStringLiteral("Zwatter"));
    // Placeholder until the main window arrives: start, then end cleanly.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
