// SPDX-License-Identifier: GPL-3.0-or-later
// Every test runs with a home and XDG folders of its own: what Qt, D-Bus or a test
// writes there (file-dialog history, session-bus files, settings) never reaches the
// real home of whoever runs the tests. Registered under x11, whose Xvfb wrapper is
// where D-Bus would autolaunch.
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

class tst_PrivateHome : public QObject
{
    Q_OBJECT
private slots:
    void foldersArePrivate_data();
    void foldersArePrivate();
    void qtSettingsStayOutOfTheRealHome();

private:
    static QString realHome()
    {
        const passwd *entry = ::getpwuid(::getuid());
        return entry ? QDir(QString::fromLocal8Bit(entry->pw_dir)).canonicalPath() : QString();
    }
    static bool insideRealHome(const QString &path)
    {
        const QString home = realHome();
        const QString canonical = QDir(path).canonicalPath();
        return !home.isEmpty() && !canonical.isEmpty() && (canonical == home || canonical.startsWith(home + u'/'));
    }
};

void tst_PrivateHome::foldersArePrivate_data()
{
    QTest::addColumn<QString>("variable");
    for (const char *name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_PrivateHome::foldersArePrivate()
{
    QFETCH(QString, variable);
    QVERIFY(!realHome().isEmpty());
    const QString folder = qEnvironmentVariable(variable.toLatin1().constData());
    QVERIFY2(!folder.isEmpty(), qPrintable(variable + QStringLiteral(" is not set")));
    QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    QVERIFY2(!insideRealHome(folder), qPrintable(folder));
    // All of them in the one temporary home that ends with the test.
    QVERIFY2(QDir(folder).canonicalPath().startsWith(QDir(qEnvironmentVariable("HOME")).canonicalPath()),
             qPrintable(folder));
}

void tst_PrivateHome::qtSettingsStayOutOfTheRealHome()
{
    // Where QFileDialog keeps its history: the QtProject organisation's settings.
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.setValue(QStringLiteral("tst_privatehome"), 1);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    QVERIFY(QFile::exists(settings.fileName()));
    QVERIFY2(!insideRealHome(QFileInfo(settings.fileName()).absolutePath()), qPrintable(settings.fileName()));
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
                                QStandardPaths::GenericCacheLocation, QStandardPaths::RuntimeLocation})
        QVERIFY2(!insideRealHome(QStandardPaths::writableLocation(location)),
                 qPrintable(QStandardPaths::writableLocation(location)));
}

QTEST_GUILESS_MAIN(tst_PrivateHome)
#include "tst_privatehome.moc"
