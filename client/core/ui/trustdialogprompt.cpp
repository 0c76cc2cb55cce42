// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/trustdialogprompt.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

// Asks the user whether to trust a server's certificate, through message boxes that return at once
// and report later through a callback. An unknown server gets one question; a changed certificate
// gets a warning and, if the user wants the new one, a second confirmation before true is
// reported. Whichever way a box is finished, a choice other than trusting reports false. The boxes
// share one setup and show fingerprints split over two lines.
QString TrustDialogPrompt::twoLines(const QString &fingerprint)
{
    // 16 pairs with their colons are 47 characters; the 48th is the colon between.
    if (fingerprint.size() <= 48)
        return fingerprint;
    // A full SHA-256 fingerprint has 32 pairs, 95 characters: 0 to 46 form the first line, the
    // colon at 47 gives way to the line break, and 48 to 94 form the second.
    return fingerprint.left(47) + u'\n' + fingerprint.mid(48);
}

// The caller adds text and buttons and then shows the box. The box deletes itself on closing, so
// its pointer must not be kept beyond the finished handler.
QMessageBox *TrustDialogPrompt::makeBox(const QString &objectName) const
{
    auto *box = new QMessageBox(m_owner);
    box->setObjectName(objectName);
    box->setWindowTitle(QStringLiteral("ZWT9 Verbinden..."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the whole program without a nested event loop: the answer comes later.
    box->setWindowModality(Qt::ApplicationModal);
    // The main text contains the server's address; as plain text it can't be taken for markup.
    box->setTextFormat(Qt::PlainText);
    return box;
}

void TrustDialogPrompt::askTrust(const QString &address, const QString &fingerprint, std::function<void(bool)> answer)
{
    QMessageBox *box = makeBox(QStringLiteral("trustQuestion"));
    box->setIcon(QMessageBox::Question);
    box->setText(QStringLiteral("Erste verschlüsselte Verbindung zum Server %1.").arg(address));
    box->setInformativeText(
        QStringLiteral("Der Server weist sich mit diesem Fingerabdruck (SHA-256) aus:\n\n%1\n\n"
                       "Vergleichen Sie ihn mit dem Fingerabdruck, den der Server beim Start in sein "
                       "Ereignisprotokoll schreibt. Wollen Sie diesem Server vertrauen?")
            .arg(twoLines(fingerprint)));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Pressing Enter without choosing refuses; trusting needs a deliberate click or key.
    box->setDefaultButton(QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&Vertrauen"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&Nicht verbinden"));
    // The buttons were only relabelled, so Yes still identifies consent. Closing the box another
    // way leaves a different clicked button and answers false.
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->show();
}

void TrustDialogPrompt::warnChanged(const QString &server, const QString &remembered, const QString &offered,
                                    const QString &settingsFile, std::function<void(bool)> answer)
{
    QMessageBox *box = makeBox(QStringLiteral("trustWarning"));
    box->setIcon(QMessageBox::Critical);
    box->setText(QStringLiteral("Achtung: Der Server %1 weist sich mit einem anderen Zertifikat aus als bisher. "
                                "Die Verbindung wurde abgelehnt.")
                     .arg(server));
    // One arg() call fills all four places in a single pass, so a percent sign followed by a digit
    // in the server name or file path isn't replaced in turn.
    box->setInformativeText(
        QStringLiteral("Bisheriger Fingerabdruck (SHA-256):\n%1\n\nNeuer Fingerabdruck:\n%2\n\n"
                       "Jemand könnte versuchen, die Verbindung abzuhören. Fragen Sie den Betreiber des Servers. "
                       "Der bisherige Fingerabdruck steht unter %3 in der Gruppe [TLS] der Einstellungsdatei\n%4\n"
                       "Hat der Server absichtlich ein neues Zertifikat bekommen, können Sie ihm hier vertrauen.")
            .arg(twoLines(remembered), twoLines(offered), server, settingsFile));
    QPushButton *trustNew = box->addButton(QStringLiteral("Neuem &Zertifikat vertrauen"), QMessageBox::AcceptRole);
    trustNew->setObjectName(QStringLiteral("trustNew"));
    QPushButton *refuse = box->addButton(QStringLiteral("&Nicht verbinden"), QMessageBox::RejectRole);
    refuse->setObjectName(QStringLiteral("refuse"));
    // Enter, Escape and the title bar's close button all end in refusal.
    box->setDefaultButton(refuse);
    box->setEscapeButton(refuse);
    // The login dialog comes back only after this: two program-modal boxes at
    // once would leave this one unanswerable.
    QObject::connect(box, &QMessageBox::finished, box,
                     [this, box, trustNew, server, offered, answer = std::move(answer)](int) {
                         // Accepting here decides nothing yet: the callback is handed to
                         // confirmNew(), which gives the final answer. This box is already hidden
                         // when finished arrives, so the two modal boxes don't compete. The
                         // handler uses this object, which must therefore live until the box is
                         // closed.
                         if (box->clickedButton() == trustNew)
                             confirmNew(server, offered, answer);
                         else
                             answer(false);
                     });
    box->show();
}

void TrustDialogPrompt::confirmNew(const QString &server, const QString &offered, std::function<void(bool)> answer)
{
    QMessageBox *box = makeBox(QStringLiteral("trustConfirmNew"));
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("Wollen Sie dem neuen Zertifikat des Servers %1 wirklich vertrauen?").arg(server));
    box->setInformativeText(
        QStringLiteral(
            "Tun Sie das nur, wenn der Betreiber Ihnen bestätigt hat, dass der Server ein neues "
            "Zertifikat hat, und der Fingerabdruck mit dem in seinem Ereignisprotokoll übereinstimmt:\n\n%1\n\n"
            "Ist das nicht so, liest womöglich ein Fremder alles mit, auch Ihr Passwort.")
            .arg(twoLines(offered)));
    QPushButton *trustNew = box->addButton(QStringLiteral("Neuem &Zertifikat vertrauen"), QMessageBox::AcceptRole);
    trustNew->setObjectName(QStringLiteral("trustNew"));
    QPushButton *refuse = box->addButton(QStringLiteral("&Nicht verbinden"), QMessageBox::RejectRole);
    refuse->setObjectName(QStringLiteral("refuse"));
    box->setDefaultButton(refuse);
    box->setEscapeButton(refuse);
    // The result number is ignored because it has no fixed meaning for custom buttons; comparing
    // the clicked button is what tells consent from refusal.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, trustNew, answer = std::move(answer)](int) { answer(box->clickedButton() == trustNew); });
    box->show();
}
