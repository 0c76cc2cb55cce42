// SPDX-License-Identifier: GPL-3.0-or-later
// The program counts as active while any of its windows is the active one, dialogs
// included; the limited alerts then hold back (offscreen platform).
#include "client/alerts/alerts.h"
#include "client/alerts/soundoutput.h"
#include "client/alerts/ui/windowattention.h"
#include "tests/support/testwav.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {
class RecordingOutput : public SoundOutput
{
public:
    void play(const QString &path) override { played << QFileInfo(path).fileName(); }
    QStringList played;
};
}

class tst_WindowAttention : public QObject
{
    Q_OBJECT
private slots:
    void anyWindowOfTheProgramCounts();
};

void tst_WindowAttention::anyWindowOfTheProgramCounts()
{
    QTemporaryDir folder;
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("Sounds"))));
    QVERIFY(TestWav::write(folder.filePath(QStringLiteral("Sounds/send.wav"))));

    QMainWindow main;
    WindowAttention attention(&main);
    Settings settings; // both limits on
    RecordingOutput output;
    Alerts alerts(settings, folder.path(), output, attention);

    QVERIFY(!attention.isAppActive());
    alerts.alertAfterMessage();
    QCOMPARE(output.played, QStringList{QStringLiteral("send.wav")});

    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QVERIFY(attention.isAppActive());

    // An options dialog of the program in front counts as well.
    QDialog dialog;
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(attention.isAppActive());
    alerts.alertAfterMessage();
    QCOMPARE(output.played.size(), 1);

    // Every window gone: the program is in the background again.
    dialog.hide();
    main.hide();
    QTRY_VERIFY(!attention.isAppActive());
    alerts.alertAfterMessage();
    QCOMPARE(output.played.size(), 2);
}

QTEST_MAIN(tst_WindowAttention)
#include "tst_windowattention.moc"
