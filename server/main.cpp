#include "shared/headless.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    selectHeadlessPlatformIfNeeded();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZWT9Server"));
    // Placeholder until the console window arrives: start, then end cleanly.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
