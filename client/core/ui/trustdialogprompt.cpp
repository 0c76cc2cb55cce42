/*
 * Asks about a server's fingerprint and warns when it has changed, using message boxes that do not
 * block the caller. Both methods get a prepared box from makeBox(), fill it and show it, then
 * return at once. The callback runs later from the box's finished signal, after which the box
 * deletes itself.
 */
#include "client/core/ui/trustdialogprompt.h"

#include <QAbstractButton>
#include <QMessageBox>

// A SHA-256 fingerprint of 32 pairs has 95 characters: the first 47 form one line, the colon at
// index 47 gives way to the line break, and the remaining 47 follow. Shorter text comes back
// unchanged.
QString TrustDialogPrompt::twoLines(const QString &fingerprint)
{
    // 16 pairs with their colons are 47 characters; the 48th is the colon between.
    if (fingerprint.size() <= 48)
        return fingerprint;
    return fingerprint.left(47) + u'\n' + fingerprint.mid(48);
}

// The box is returned unshown. Since it is deleted on closing, callers should not keep the pointer
// beyond that.
QMessageBox *TrustDialogPrompt::makeBox(const QString &objectName) const
{
    auto *box = new QMessageBox(m_owner);
    box->setObjectName(objectName);
    box->setWindowTitle(QStringLiteral("ZWT9 Verbinden..."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the whole program without a nested event loop: the answer comes later.
    box->setWindowModality(Qt::ApplicationModal);
    // Otherwise QMessageBox would guess the format and could render an address that looks like
    // HTML as markup.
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
    // Pressing Enter straight away declines.
    box->setDefaultButton(QMessageBox::No);
    // button() returns null for a button that has not been added, so the standard buttons must be
    // set first.
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&Vertrauen"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&Nicht verbinden"));
    // Only a click on the Yes button answers true; No or Escape answers false.
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->show();
}

void TrustDialogPrompt::warnChanged(const QString &address, const QString &remembered, const QString &offered,
                                    std::function<void()> read)
{
    QMessageBox *box = makeBox(QStringLiteral("trustWarning"));
    box->setIcon(QMessageBox::Critical);
    box->setText(QStringLiteral("Achtung: Der Server %1 weist sich mit einem anderen Zertifikat aus als bisher. "
                                "Die Verbindung wurde abgelehnt.")
                     .arg(address));
    // One arg() call fills all three places together, so a percent sign inside an inserted value
    // is not taken for a placeholder.
    box->setInformativeText(
        QStringLiteral("Bisheriger Fingerabdruck (SHA-256):\n%1\n\nNeuer Fingerabdruck:\n%2\n\n"
                       "Jemand könnte versuchen, die Verbindung abzuhören. Fragen Sie den Betreiber des Servers. "
                       "Hat der Server absichtlich ein neues Zertifikat bekommen, entfernen Sie den Eintrag für "
                       "%3 in der Gruppe [TLS] der Einstellungsdatei von Zwatter.")
            .arg(twoLines(remembered), twoLines(offered), address));
    box->setStandardButtons(QMessageBox::Ok);
    // The login dialog comes back only after this: two program-modal boxes at
    // once would leave this one unanswerable.
    QObject::connect(box, &QMessageBox::finished, box, [read = std::move(read)](int) { read(); });
    box->show();
}
