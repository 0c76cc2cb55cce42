/*
 * Compares the fingerprint kept for an address with the one offered. A match is answered at once;
 * a first contact or a difference goes to the prompt, and without a prompt both are refused. Only
 * a yes to the first question writes to the store from here, so a changed certificate does not
 * replace the remembered one.
 */
#include "client/core/servertrust.h"

#include "client/core/settings.h"
#include "client/core/trustprompt.h"

#include <QSettings>

namespace {

// "localhost" is valid in any letter case: one server, one entry.
QString keyOf(const QString &address)
{
    // Example: "LocalHost" and "localhost" both become "TLS/localhost".
    return ServerTrust::settingsGroup() + u'/' + address.toLower();
}

} // namespace

QString ServerTrust::remembered(QSettings &store, const QString &address)
{
    return store.value(keyOf(address)).toString();
}

void ServerTrust::remember(QSettings &store, const QString &address, const QString &fingerprint)
{
    store.setValue(keyOf(address), fingerprint);
    // Written out now, so the entry does not depend on a later, orderly end of the program.
    store.sync();
}

void ServerTrust::check(const QString &address, const QString &fingerprint, std::function<void(Verdict)> done)
{
    QSettings store = Settings::store();
    const QString known = remembered(store, address);
    if (!known.isEmpty()) {
        if (known == fingerprint)
            return done(Verdict::Trusted);
        // Never asked again: a changed certificate is what an eavesdropper shows.
        if (!m_prompt)
            return done(Verdict::Changed);
        return m_prompt->warnChanged(address, known, fingerprint, [done = std::move(done)] { done(Verdict::Changed); });
    }
    if (!m_prompt)
        return done(Verdict::Declined);
    m_prompt->askTrust(address, fingerprint, [address, fingerprint, done = std::move(done)](bool yes) {
        if (yes) {
            // The answer may come after check() has returned and its local store is gone, so a
            // store is opened anew.
            QSettings answerStore = Settings::store();
            remember(answerStore, address, fingerprint);
        }
        done(yes ? Verdict::Trusted : Verdict::Declined);
    });
}
