// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/dialogs.h"
#include "client/controls/qttexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// Qt's own dialogs speak German once the program has installed the Qt texts.
class tst_QtTexts : public QObject
{
    Q_OBJECT
private slots:
    void folderBrowserSpeaksGerman();

private:
    static QString cancelText();
};

// Returns an empty string when the button box or its Cancel button is not found, so the caller's
// comparison fails instead of following a null pointer.
QString tst_QtTexts::cancelText()
{
    QObject context;
    QPointer<QFileDialog> browser = Dialogs::browseForFolder(nullptr, QString(), &context, [](const QString &) {});
    const auto *buttons = browser->findChild<QDialogButtonBox *>();
    const QString text = buttons && buttons->button(QDialogButtonBox::Cancel)
                             ? buttons->button(QDialogButtonBox::Cancel)->text()
                             : QString();
    // The label is already copied into `text`, so closing the dialog cannot affect the result.
    browser->reject();
    return text;
}

void tst_QtTexts::folderBrowserSpeaksGerman()
{
    // The English check has to come first: it shows that the German label below comes from the
    // install and not from the system's language.
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    QVERIFY(installGermanQtTexts(*qApp));
    QCOMPARE(cancelText(), QStringLiteral("Abbrechen"));
}

QTEST_MAIN(tst_QtTexts)
#include "tst_qttexts.moc"
