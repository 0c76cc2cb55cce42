#pragma once

#include "client/core/trustprompt.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;

/// TrustPrompt with message boxes over the program: the question on the first
/// encrypted connection and the warning after a changed certificate.
class TrustDialogPrompt : public TrustPrompt
{
public:
    explicit TrustDialogPrompt(QWidget *owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget *owner) { m_owner = owner; }

    void askTrust(const QString &address, const QString &fingerprint, std::function<void(bool)> answer) override;
    void warnChanged(const QString &address, const QString &remembered, const QString &offered,
                     std::function<void()> read) override;

    /// The fingerprint in two lines of sixteen bytes, as the boxes show it.
    static QString twoLines(const QString &fingerprint);

private:
    QMessageBox *makeBox(const QString &objectName) const;

    QPointer<QWidget> m_owner;
};
