// SPDX-License-Identifier: GPL-3.0-or-later
// The features as ClientApp wires them (offscreen): the alert sounds from the roster,
// nudges, messages and file offers through the real dispatcher, the options' OK
// counting from the next message, and the "?" and "Optionen" menus.
#include "client/about/creditsscroller.h"
#include "client/about/ui/frmabout.h"
#include "client/alerts/soundoutput.h"
#include "client/app/clientapp.h"
#include "client/core/chatsession.h"
#include "client/core/ui/connectdialog.h"
#include "client/core/ui/mainwindow.h"
#include "client/options/ui/frmoptions.h"
#include "tests/support/fakeserver.h"
#include "tests/support/privatesettingsmain.h"
#include "tests/support/programfolder.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

// Drives a ClientApp inside the test process and reads the outcome from what it plays, opens or
// shows. init() gives each test an empty settings store, a fresh copy of the program folder and an
// empty list of played sounds; the test then builds its own ClientApp from options(). Menu entries
// are triggered by object name, and server lines come from a scripted server on a local port.
// Sounds and opened URLs end in recorders, so nothing is heard and no desktop program starts.
class RecordingOutput : public SoundOutput
{
public:
    // Keeps the file name alone, so expectations do not depend on the temporary folder's path.
    void play(const QString &path) override { played << QFileInfo(path).fileName(); }
    QStringList played;
};

class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices calls this by its name, "open", through the meta-object, so it has to stay
    // a slot taking a QUrl.
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

// Looks the action up by object name. A missing one aborts the whole run through qFatal, so
// callers use the result without a null check.
QAction *action(const MainWindow &window, const char *name)
{
    auto *found = window.findChild<QAction *>(QLatin1String(name));
    if (!found)
        qFatal("no action %s", name);
    return found;
}

// Returns the first visible message box among the top-level windows, or null. Tests rely on both
// answers: null proves that no complaint was shown.
QMessageBox *messageBox()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

class tst_ClientFeatures : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void alertSoundsThroughTheDispatcher();
    void aboutOpensOnceAndRaises();
    void aboutRefusesChangedCredits();
    void helpOpensOrComplains();
    void optionsOpenOnce();

private:
    // Port 0 is for the tests that never call start(). The app gets a bare pointer to m_sounds,
    // which outlives it because each ClientApp is local to its test.
    ClientApp::Options options(quint16 port = 0)
    {
        ClientApp::Options o;
        o.programFolder = m_folder->path();
        o.chatPort = port;
        o.sounds = &m_sounds;
        return o;
    }
    // Replaced before each test, so a changed Credits.rtf or a removed help.txt does not reach the
    // next one.
    std::unique_ptr<TestProgramFolder> m_folder;
    RecordingOutput m_sounds;
};

void tst_ClientFeatures::init()
{
    QSettings store(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    store.clear();
    store.sync();
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
    QVERIFY(m_folder->copyData());
    // The recorder lives as long as the test object; emptied here, its counts start at 0 in each
    // test.
    m_sounds.played.clear();
}

// A box left open would be found by messageBox() in the next test and break its checks that none
// is shown.
void tst_ClientFeatures::cleanup()
{
    if (QMessageBox *box = messageBox())
        delete box;
}

void tst_ClientFeatures::alertSoundsThroughTheDispatcher()
{
    {
        // The message sound also while the window is in front.
        QSettings store(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
        store.setValue(QStringLiteral("Options/SoundLimited"), QStringLiteral("false"));
    }
    // Declared before the app, so it is destroyed after it.
    FakeServer server;
    ClientApp app(options(server.port()));
    app.start();
    QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
    ConnectDialog *dialog = app.connectDialog();
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"))->setText(QStringLiteral("bert"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"))->setText(QStringLiteral("pw"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo2"))->setText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QCheckBox *>(QStringLiteral("chkEncrypted"))
        ->setChecked(false); // the scripted server speaks plain text only
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    // The login is answered only once the client's first message has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), 1, 5000);
    server.send(QStringLiteral("login|accept"));
    QTRY_VERIFY(app.session().isOnline());

    server.send(QStringLiteral("userlst|anna|true"));
    QTRY_COMPARE(m_sounds.played, QStringList{QStringLiteral("online.wav")});
    server.send(QStringLiteral("nudge|anna|false"));
    QTRY_COMPARE(m_sounds.played.size(), 2);
    QCOMPARE(m_sounds.played.last(), QStringLiteral("nudge.wav"));
    server.send(QStringLiteral("message|anna|Hallo|false"));
    QTRY_COMPARE(m_sounds.played.size(), 3);
    QCOMPARE(m_sounds.played.last(), QStringLiteral("send.wav"));
    server.send(QStringLiteral("file|anna|bild.png|1,00 KB|127.0.0.1|false"));
    // One file offer adds two sounds, 3 + 2 = 5; mid(3) picks out those two and checks their order
    // too.
    QTRY_COMPARE(m_sounds.played.size(), 5);
    QCOMPARE(m_sounds.played.mid(3), (QStringList{QStringLiteral("file_voice.wav"), QStringLiteral("send.wav")}));

    // OK in the options counts from the next message on.
    app.showOptions();
    FrmOptions *options = app.optionsDialog();
    QVERIFY(options);
    // mouseClick aims at the widget's centre by default, which can miss the box and its label;
    // this point lies near the left edge.
    QTest::mouseClick(options->findChild<QCheckBox *>(QStringLiteral("chkOption0")), Qt::LeftButton, {}, QPoint(5, 9));
    QTest::mouseClick(options->findChild<QPushButton *>(QStringLiteral("cmdOk")), Qt::LeftButton);
    QVERIFY(!app.settings().sound);
    server.send(QStringLiteral("message|anna|Noch da?|false"));
    // Serves as a marker: it is sent after the message, so its sound shows that the message was
    // already dealt with. The count goes from 5 to 6 with online.wav last; a message sound would
    // have put send.wav in sixth place.
    server.send(QStringLiteral("userlst|carla|true"));
    QTRY_COMPARE(m_sounds.played.size(), 6);
    QCOMPARE(m_sounds.played.last(), QStringLiteral("online.wav"));
}

void tst_ClientFeatures::aboutOpensOnceAndRaises()
{
    ClientApp app(options());
    QVERIFY(!app.aboutBox());
    action(app.window(), "mnuAbout")->trigger();
    FrmAbout *box = app.aboutBox();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    // With the scroller's own run stopped, only the five calls below move the counter, so exactly
    // 5 can be expected.
    box->scroller().stop();
    for (int i = 0; i < 5; ++i)
        box->scroller().tick();
    // A second "About" brings the same box forward, its counter as it was.
    action(app.window(), "mnuAbout")->trigger();
    QCOMPARE(app.aboutBox(), box);
    QCOMPARE(box->scroller().counter(), 5);
    QVERIFY(!messageBox());
}

void tst_ClientFeatures::aboutRefusesChangedCredits()
{
    QFile credits(m_folder->filePath(QStringLiteral("Credits.rtf")));
    QVERIFY(credits.open(QIODevice::Append));
    // One extra blank at the end is enough for the file to count as changed.
    credits.write(" ");
    credits.close();
    ClientApp app(options());
    action(app.window(), "mnuAbout")->trigger();
    QVERIFY(!app.aboutBox());
    QMessageBox *box = messageBox();
    // Reached only because trigger() returns while the box is still open; a box that blocked until
    // its OK would hang the test.
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Zwatter 9\n\n© 2005 das Zwatter-Team"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
}

void tst_ClientFeatures::helpOpensOrComplains()
{
    ClientApp app(options());
    UrlRecorder opener;
    // The handler holds for the whole process and takes every file: URL until it is unset below.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    action(app.window(), "mnuHelp")->trigger();
    QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(m_folder->filePath(QStringLiteral("help.txt")))});
    QVERIFY(!messageBox());

    // Removed while the app is running, so the second trigger must notice the loss itself and not
    // rely on an earlier look.
    QVERIFY(QFile::remove(m_folder->filePath(QStringLiteral("help.txt"))));
    action(app.window(), "mnuHelp")->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Still the one URL from the first trigger: the missing file was not handed on.
    QCOMPARE(opener.opened.size(), 1);
    QMessageBox *box = messageBox();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Konnte 'help.txt' nicht finden!"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
}

void tst_ClientFeatures::optionsOpenOnce()
{
    ClientApp app(options());
    action(app.window(), "mnuMOptions")->trigger();
    FrmOptions *dialog = app.optionsDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // It carries the program's icon, as every dialog does.
    QVERIFY(!dialog->windowIcon().isNull());
    // Copies of a QIcon share their cache key, so equal keys mean the very same icon and not just
    // a similar one.
    QCOMPARE(dialog->windowIcon().cacheKey(), app.window().windowIcon().cacheKey());
    action(app.window(), "mnuMOptions")->trigger();
    QCOMPARE(app.optionsDialog(), dialog);
    // Closed, the next opening is a new dialog from the values in memory.
    dialog->close();
    // Retried while events are processed, so a dialog that is deleted only later by the event loop
    // passes too.
    QTRY_VERIFY(!app.optionsDialog());
    action(app.window(), "mnuMOptions")->trigger();
    QVERIFY(app.optionsDialog());
}

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_ClientFeatures)
#include "tst_clientfeatures.moc"
