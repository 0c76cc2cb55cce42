// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/filechannel.h"
#include "client/transfer/ui/acceptfiledialog.h"
#include "client/transfer/ui/fileicon.h"
#include "client/transfer/ui/sendfiledialog.h"
#include "client/transfer/ui/transferwindow.h"
#include "client/transfer/ui/transferwindows.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The two windows over their logic, on the offscreen platform: what they show and
// what each way of closing them means; and the feature's windows as the program
// opens them and closes them at its end.
class tst_TransferWindows : public QObject
{
    Q_OBJECT
private slots:
    void acceptDialogShowsTheQuestion();
    void annehmenNeedsTheFolder_data();
    void annehmenNeedsTheFolder();
    void closeBoxRefuses();
    void countdownRefusesAtZero();
    void cancelledFolderPickerKeepsTheQuestion();
    void pickedFolderAccepts();
    void withdrawnSendsNothing();
    void sendFileDialogOffersTheLastFile();
    void iconForEveryName_data();
    void iconForEveryName();
    void transferWindowShowsTheChannel();
    void closingTheTransferWindowCancels();
    void offerOpensTheAcceptDialogAndClosingAllRefuses();
    void confirmedOfferOpensOneTransferWindowAndClosingAllEndsIt();

private:
    static AcceptQuestion question();
    static TransferWindows::Context context(const QString &folder);
    // The controls, found as the windows name them.
    static QLabel *label(QWidget *window, const QString &name) { return window->findChild<QLabel *>(name); }
    // Lets the tests write plain literals, while the QString version above serves names put
    // together at run time, such as "lblInfo%1".
    static QLabel *label(QWidget *window, const char *name) { return label(window, QLatin1String(name)); }
    static QPushButton *button(QWidget *window, const char *name)
    {
        return window->findChild<QPushButton *>(QLatin1String(name));
    }
};

AcceptQuestion tst_TransferWindows::question()
{
    AcceptQuestion q;
    q.sender = QStringLiteral("bob");
    q.fileName = QStringLiteral("bild.png");
    q.sizeText = QStringLiteral("1,5 KB");
    q.question = QStringLiteral("Möchten Sie die Datei 'bild.png' (1,5 KB) von bob (10.0.0.7) annehmen?");
    return q;
}

void tst_TransferWindows::acceptDialogShowsTheQuestion()
{
    // An empty folder option stands for the download folder, so "Annehmen" is usable without any
    // setting.
    AcceptFileDialog dialog(question(), QString());
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dateitransfer annehmen"));
    QCOMPARE(label(&dialog, "lblAsk")->text(), question().question);
    QCOMPARE(button(&dialog, "cmdNo")->text(), QStringLiteral("Ablehnen (60)"));
    QCOMPARE(button(&dialog, "cmdYes1")->text(), QStringLiteral("Annehmen"));
    QCOMPARE(button(&dialog, "cmdYes0")->text(), QStringLiteral("Speichern unter..."));
    // The question must not block the other windows of the program, so it stays on top instead of
    // being modal.
    QVERIFY(!dialog.isModal());
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(label(&dialog, "imgIcon")->size(), QSize(32, 32));
    QVERIFY(!label(&dialog, "imgIcon")->pixmap().isNull());
    QVERIFY(dialog.countdown().isRunning());
    // Ticks by hand in place of a second of waiting. The button shows what is left of 60, so one
    // tick gives 59.
    dialog.countdown().tick();
    QCOMPARE(button(&dialog, "cmdNo")->text(), QStringLiteral("Ablehnen (59)"));
}

void tst_TransferWindows::annehmenNeedsTheFolder_data()
{
    // The option, relative to a temporary folder ("" stays empty); the folder
    // "Annehmen" saves into, relative to the test's home ("" when disabled); the line
    // the dialog shows instead (%1 is the folder).
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("savedInto");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty: the download folder, made") << QString() << QStringLiteral("Downloads") << QString();
    QTest::newRow("missing folder") << QStringLiteral("fehlt") << QString()
                                    << QStringLiteral("Der Ordner für eingehende Dateien fehlt: %1");
    QTest::newRow("a file, no folder") << QStringLiteral("datei.txt") << QString()
                                       << QStringLiteral("Der Ordner für eingehende Dateien ist kein Ordner: %1");
    QTest::newRow("read-only folder") << QStringLiteral("nurlesen") << QString()
                                      << QStringLiteral(
                                             "In den Ordner für eingehende Dateien darf nicht geschrieben werden: %1");
    // "." is resolved to the temporary folder itself, which exists and may be written to.
    QTest::newRow("existing folder") << QStringLiteral(".") << QStringLiteral(".") << QString();
}

void tst_TransferWindows::annehmenNeedsTheFolder()
{
    QFETCH(QString, option);
    QFETCH(QString, savedInto);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    // The temporary QFile creates the file by opening it and closes it at the end of the
    // statement; the row "a file, no folder" needs it to exist.
    QVERIFY(QFile(folder.filePath(QStringLiteral("datei.txt"))).open(QIODevice::WriteOnly));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("nurlesen")));
    // Read and enter, but no write. This is the state the read-only row describes, and it does not
    // hold for root, hence the skip below.
    QFile::setPermissions(folder.filePath(QStringLiteral("nurlesen")), QFile::ReadOwner | QFile::ExeOwner);
    if (option == QLatin1String("nurlesen") && QFileInfo(folder.filePath(option)).isWritable())
        QSKIP("root may write into any folder: the read-only case needs an ordinary user");
    // The empty option has to be kept apart, because filePath("") would give the temporary folder
    // and the default would not be tested. cleanPath() takes off the "/." of the last row, so the
    // comparisons below see a plain path.
    const QString path = option.isEmpty() ? QString() : QDir::cleanPath(folder.filePath(option));
    // QDir::home() follows the HOME that main() has set to a temporary folder. Without that, the
    // next line would delete the user's real downloads.
    const QString downloads = QDir::home().filePath(QStringLiteral("Downloads"));
    // Removed before each row, so the isDir() check further down shows that the dialog has made
    // the folder itself.
    QDir(downloads).removeRecursively();

    auto *dialog = new AcceptFileDialog(question(), path);
    QSignalSpy accepted(dialog, &AcceptFileDialog::accepted);
    dialog->show();
    // The two columns exclude each other: a row has either a folder to save into and an enabled
    // button, or a reason that is shown in its place.
    QCOMPARE(button(dialog, "cmdYes1")->isEnabled(), !savedInto.isEmpty());
    QCOMPARE(label(dialog, "lblFolderProblem")->isVisible(), !reason.isEmpty());
    if (!reason.isEmpty())
        QCOMPARE(label(dialog, "lblFolderProblem")->text(), reason.arg(path));
    if (!savedInto.isEmpty()) {
        button(dialog, "cmdYes1")->click();
        QCOMPARE(accepted.size(), 1);
        const QString expected = option.isEmpty() ? downloads : path;
        // The signal carries the folder and not a file path. For the empty option that is the
        // download folder in its resolved form.
        QCOMPARE(accepted.first().first().toString(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // An answered question must stop counting, or it could be refused after it has been
        // accepted.
        QVERIFY(!dialog->countdown().isRunning());
    }
    delete dialog;
}

void tst_TransferWindows::closeBoxRefuses()
{
    // The dialog deletes itself after an answer, so it has to live on the heap. The QPointer turns
    // null when that happens and makes it visible to the test.
    QPointer<AcceptFileDialog> dialog = new AcceptFileDialog(question(), QString());
    QSignalSpy refused(dialog.data(), &AcceptFileDialog::refused);
    dialog->show();
    dialog->close(); // as the close box does
    // The refusal is there as soon as close() returns, exactly once. The deletion comes later
    // through the event loop, which is why the next line has to wait.
    QCOMPARE(refused.size(), 1);
    QTRY_VERIFY(!dialog);
}

void tst_TransferWindows::countdownRefusesAtZero()
{
    QPointer<AcceptFileDialog> dialog = new AcceptFileDialog(question(), QString());
    QSignalSpy refused(dialog.data(), &AcceptFileDialog::refused);
    dialog->show();
    // 59 ticks leave 1 second and no refusal. The 60th shows 0 and refuses in the same step, so
    // there is no further second at 0.
    for (int i = 0; i < 59; ++i)
        dialog->countdown().tick();
    QCOMPARE(button(dialog, "cmdNo")->text(), QStringLiteral("Ablehnen (1)"));
    QCOMPARE(refused.size(), 0);
    dialog->countdown().tick();
    QCOMPARE(button(dialog, "cmdNo")->text(), QStringLiteral("Ablehnen (0)"));
    QCOMPARE(refused.size(), 1);
    QTRY_VERIFY(!dialog);
}

void tst_TransferWindows::cancelledFolderPickerKeepsTheQuestion()
{
    AcceptFileDialog dialog(question(), QString());
    QSignalSpy accepted(&dialog, &AcceptFileDialog::accepted);
    QSignalSpy refused(&dialog, &AcceptFileDialog::refused);
    dialog.show();
    // Ten ticks leave 50 on the button. A start value other than 0 is needed to tell a countdown
    // that goes on from one that begins anew.
    for (int i = 0; i < 10; ++i)
        dialog.countdown().tick();
    QCOMPARE(button(&dialog, "cmdNo")->text(), QStringLiteral("Ablehnen (50)"));
    button(&dialog, "cmdYes0")->click();
    QVERIFY(dialog.folderPicker());
    QCOMPARE(dialog.folderPicker()->windowTitle(), QStringLiteral("Wählen Sie einen Ordner aus"));
    // While the user picks, the question is not refused under the open picker.
    QVERIFY(!dialog.countdown().isRunning());
    dialog.folderPicker()->reject();
    // The picker goes away through the event loop, so its end has to be awaited before the dialog
    // is looked at.
    QTRY_VERIFY(!dialog.folderPicker());
    QVERIFY(dialog.isVisible());
    // Cancelled: the countdown goes on from where it stood.
    QVERIFY(dialog.countdown().isRunning());
    // count() counts upwards, the button downwards: 10 ticks done are the 50 seconds shown before
    // the picker opened.
    QCOMPARE(dialog.countdown().count(), 10);
    QCOMPARE(accepted.size() + refused.size(), 0);
}

void tst_TransferWindows::pickedFolderAccepts()
{
    QTemporaryDir folder;
    AcceptFileDialog dialog(question(), QString());
    QSignalSpy accepted(&dialog, &AcceptFileDialog::accepted);
    dialog.show();
    button(&dialog, "cmdYes0")->click();
    QVERIFY(dialog.folderPicker());
    // "fileNameEdit" is the name of the input field in Qt's own file dialog. A native picker has
    // no such child, so findChild() would give null and the test would crash.
    dialog.folderPicker()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(folder.path());
    // QFileDialog::accept() is protected, but public in QDialog. The call is virtual, so the file
    // dialog's version still runs and takes over the typed path.
    static_cast<QDialog *>(dialog.folderPicker())->accept();
    QCOMPARE(accepted.size(), 1);
    // Both sides go through QDir, so a trailing slash or another spelling of the same path does
    // not matter.
    QCOMPARE(QDir(accepted.first().first().toString()).absolutePath(), QDir(folder.path()).absolutePath());
    QVERIFY(!dialog.countdown().isRunning());
}

void tst_TransferWindows::withdrawnSendsNothing()
{
    QPointer<AcceptFileDialog> dialog = new AcceptFileDialog(question(), QString());
    QSignalSpy accepted(dialog.data(), &AcceptFileDialog::accepted);
    QSignalSpy refused(dialog.data(), &AcceptFileDialog::refused);
    dialog->show();
    // Closes the question without an answer, unlike close(), which counts as a refusal. It suits
    // an offer that is no longer open, where a reply would answer nothing.
    dialog->withdraw();
    QCOMPARE(accepted.size() + refused.size(), 0);
    QTRY_VERIFY(!dialog);
}

void tst_TransferWindows::sendFileDialogOffersTheLastFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bericht.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QWidget owner;
    QStringList picked;
    auto record = [&picked](const QString &chosen) { picked << chosen; };
    // A closed dialog stays a child of the owner until the event loop deletes it, so only a
    // visible one counts as open. Without that check the second round could find the first dialog.
    auto openDialog = [&owner]() -> QFileDialog * {
        const auto dialogs = owner.findChildren<QFileDialog *>();
        for (QFileDialog *dialog : dialogs)
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    };

    openSendFileDialog(&owner, record);
    QVERIFY(openDialog());
    openDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
    static_cast<QDialog *>(openDialog())->accept();
    QCOMPARE(picked, QStringList{QDir(folder.path()).absoluteFilePath(QStringLiteral("bericht.txt"))});

    // The next offer starts from the file chosen last time; cancelling picks nothing.
    QTRY_VERIFY(!openDialog());
    // The first dialog is gone by now, so the last path has to be kept outside it, from one call
    // to the next.
    openSendFileDialog(&owner, record);
    QVERIFY(openDialog());
    QCOMPARE(openDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(),
             QStringLiteral("bericht.txt"));
    openDialog()->reject();
    // The callback also runs on cancel, with an empty string. Whoever passes one has to treat the
    // empty path as "nothing chosen".
    QCOMPARE(picked.size(), 2);
    QCOMPARE(picked.last(), QString());
}

void tst_TransferWindows::iconForEveryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("known extension") << QStringLiteral("bild.png");
    QTest::newRow("unknown extension") << QStringLiteral("x.zzzqqq");
    QTest::newRow("no extension") << QStringLiteral("Makefile");
    QTest::newRow("empty") << QString();
}

void tst_TransferWindows::iconForEveryName()
{
    QFETCH(QString, name);
    // Every name must give a picture, also one without a known type, because the windows show the
    // icon without a substitute of their own.
    QVERIFY(!fileTypeIcon(name).pixmap(32, 32).isNull());
}

void tst_TransferWindows::transferWindowShowsTheChannel()
{
    // The channel is never started, so the window shows what stands there before the first byte
    // arrives.
    FileChannel channel({false, QStringLiteral("anna"), QStringLiteral("127.0.0.1"), QStringLiteral("/tmp"), 1});
    TransferWindow window(&channel);
    QCOMPARE(window.windowTitle(), QStringLiteral("Empfange Datei von anna"));
    const QStringList texts{QStringLiteral("Speicherort"), QStringLiteral("Größe"), QStringLiteral("Geschwindigkeit"),
                            QStringLiteral("Übertragen"),  QStringLiteral("???"),   QStringLiteral("??? MB"),
                            QStringLiteral("??? kb/s"),    QStringLiteral("??? MB")};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(label(&window, QStringLiteral("lblInfo%1").arg(i))->text(), texts.at(i));
    QCOMPARE(window.findChild<QProgressBar *>(QStringLiteral("ProgressBar"))->minimum(), 0);
    QCOMPARE(window.findChild<QProgressBar *>(QStringLiteral("ProgressBar"))->maximum(), 100);
    QCOMPARE(button(&window, "cmdCancel")->text(), QStringLiteral("Abbrechen"));
}

void tst_TransferWindows::closingTheTransferWindowCancels()
{
    QTemporaryDir folder;
    // No header has arrived, so there is no file name yet and the channel's path is still the bare
    // folder. This is why the messages below name the folder as the file.
    FileChannel channel({false, QStringLiteral("anna"), QStringLiteral("127.0.0.1"), folder.path(), 1});
    QPointer<TransferWindow> window = new TransferWindow(&channel);
    QSignalSpy unloaded(window.data(), &TransferWindow::unloaded);
    window->show();
    // Has to be announced before close() causes the message. QTest also fails the test if the
    // message does not come, so this checks the log line as well.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Die Datei ") + folder.path()
                                               + QStringLiteral(" wurde NICHT vollständig empfangen!")));
    // The close box runs "Abbrechen": the window stays until its message is closed.
    window->close();
    QVERIFY(window->isVisible());
    // The box appears through the event loop and not inside close(), so it has to be awaited.
    QTRY_VERIFY(window->closingBox());
    QCOMPARE(window->closingBox()->text(),
             QStringLiteral("Die Datei ") + folder.path() + QStringLiteral(" wurde NICHT vollständig empfangen!"));
    QCOMPARE(window->closingBox()->icon(), QMessageBox::Critical);
    // The owner must not hear of the end while the message is open. "unloaded" follows once the
    // box is closed, and the window deletes itself after that.
    QCOMPARE(unloaded.size(), 0);
    window->closingBox()->accept();
    QTRY_COMPARE(unloaded.size(), 1);
    QTRY_VERIFY(!window);
}

TransferWindows::Context tst_TransferWindows::context(const QString &folder)
{
    TransferWindows::Context c;
    c.ownName = [] { return QStringLiteral("ich"); };
    c.serverAddress = [] { return QStringLiteral("10.0.0.5"); };
    // Captures the folder by value: the returned context is used after this function and its
    // reference parameter are gone.
    c.filePath = [folder] { return folder; };
    c.port = 1; // nobody listens there
    return c;
}

void tst_TransferWindows::offerOpensTheAcceptDialogAndClosingAllRefuses()
{
    QTemporaryDir folder;
    TransferWindows windows(context(folder.path()));
    QSignalSpy sent(&windows.offers(), &FileOffers::sendData);
    windows.offers().handleFileOffer(FileOffer{QStringLiteral("bob"), QStringLiteral("a.txt"), QStringLiteral("5 Byte"),
                                               QStringLiteral("127.0.0.1"), false});
    QPointer<AcceptFileDialog> dialog = windows.acceptDialog();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(label(dialog, "lblAsk")->text().contains(QStringLiteral("von bob (10.0.0.5)")));
    // The "FilePath" folder exists, so "Annehmen" may be used.
    QVERIFY(button(dialog, "cmdYes1")->isEnabled());
    // Showing the question sends nothing. The first message may only come from an answer, here
    // from the closing below.
    QCOMPARE(sent.size(), 0);
    windows.closeAll();
    // An open question at the end of the program is answered with a refusal, exactly one, so the
    // sender is not left waiting.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("acceptfile|bob|false"));
    QTRY_VERIFY(!dialog);
    QVERIFY(!windows.acceptDialog());
}

void tst_TransferWindows::confirmedOfferOpensOneTransferWindowAndClosingAllEndsIt()
{
    QTemporaryDir folder;
    TransferWindows windows(context(folder.path()));
    FileOffers &offers = windows.offers();
    offers.handleFileOffer(FileOffer{QStringLiteral("bob"), QStringLiteral("a.txt"), QStringLiteral("5 Byte"),
                                     QStringLiteral("10.0.0.7"), false});
    QVERIFY(windows.acceptDialog());
    button(windows.acceptDialog(), "cmdYes1")->click();
    QVERIFY(!windows.transferWindow()); // only the server's confirmation opens it
    // The server echoes the accepted answer. Until then the click has opened no window, so a
    // transfer does not begin on an answer the server has not passed on.
    offers.handleFileAnswerConfirmed(FileAnswerEcho{QStringLiteral("bob"), FileReply::Accepted});
    QPointer<TransferWindow> window = windows.transferWindow();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Empfange Datei von bob"));
    QVERIFY(offers.state().windowOpen);
    // A second confirmation opens no second window.
    offers.handleFileAnswerConfirmed(FileAnswerEcho{QStringLiteral("bob"), FileReply::Accepted});
    // The pointer must be the same, not just non-null: a replaced window would mean a second
    // channel for one file.
    QCOMPARE(windows.transferWindow(), window.data());

    // The program ends: the window goes at once, without its closing message.
    windows.closeAll();
    // Checked without waiting, because at the end of the program no event loop may be left to
    // carry out a later deletion.
    QVERIFY(!window);
    QVERIFY(!windows.transferWindow());
    const auto boxes = QApplication::topLevelWidgets();
    // The message box would be a top-level window of its own, so it is looked for among all of
    // them and not below the window that is already gone.
    QVERIFY(std::none_of(boxes.begin(), boxes.end(),
                         [](QWidget *w) { return qobject_cast<QMessageBox *>(w) && w->isVisible(); }));
}

// The download folder lives in the home: a home of this run only, so the real
// one is never touched.
int main(int argc, char *argv[])
{
    // Created before the application, so it is destroyed after it and the folder outlasts whatever
    // the program still writes at its end.
    QTemporaryDir home;
    // Set before QApplication exists, so that nothing can have read the real home by then.
    // QTEST_MAIN leaves no room for this, hence a main() of its own.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config")).toUtf8());
    QApplication app(argc, argv);
    tst_TransferWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_transferwindows.moc"
