// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/trustprompt.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;

/// TrustPrompt with message boxes over the program: the question on the first
/// encrypted connection, and the warning after a changed certificate
/// (trustWarning) with its second question (trustConfirmNew) before a new one is
/// trusted. "Nicht verbinden" is the default button of both.
class TrustDialogPrompt : public TrustPrompt
{
public:
    explicit TrustDialogPrompt(QWidget *owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget *owner) { m_owner = owner; }

    void askTrust(const QString &address, const QString &fingerprint, std::function<void(bool)> answer) override;
    void warnChanged(const QString &server, const QString &remembered, const QString &offered,
                     const QString &settingsFile, std::function<void(bool)> answer) override;

    /// The fingerprint in two lines of sixteen bytes, as the boxes show it.
    static QString twoLines(const QString &fingerprint);

private:
    QMessageBox *makeBox(const QString &objectName) const;
    void confirmNew(const QString &server, const QString &offered, std::function<void(bool)> answer);

    QPointer<QWidget> m_owner;
};
