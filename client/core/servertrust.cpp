// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/servertrust.h"

#include "client/core/serveraddress.h"
#include "client/core/settings.h"
#include "client/core/trustprompt.h"
#include "shared/ports.h"

#include <QSettings>

#include <algorithm>

// Remembers which certificate fingerprint belongs to which server and decides whether an offered
// one is accepted. check() looks the fingerprint up with remembered(), compares it as text, and
// either answers at once or leaves the answer to the prompt. A yes goes through remember() into
// the settings, where the next check() finds it. Reading and writing both build the key with
// serverKey(), so the two cannot drift apart.
QString ServerTrust::serverKey(const QString &host, quint16 port)
{
    // "localhost" is valid in any letter case: one server, one entry.
    return ServerAddress::joined(host.toLower(), port, Ports::Chat);
}

QString ServerTrust::remembered(QSettings &store, const QString &host, quint16 port)
{
    return store.value(settingsGroup() + u'/' + serverKey(host, port)).toString();
}

void ServerTrust::remember(QSettings &store, const QString &host, quint16 port, const QString &fingerprint)
{
    store.setValue(settingsGroup() + u'/' + serverKey(host, port), fingerprint);
    store.sync();
}

QList<ServerTrust::Entry> ServerTrust::entries(QSettings &store)
{
    QList<Entry> found;
    // Inside the group childKeys() gives the keys without the "TLS/" prefix, which is the form
    // forget() takes.
    store.beginGroup(settingsGroup());
    const QStringList keys = store.childKeys();
    for (const QString &key : keys)
        found << Entry{key, store.value(key).toString()};
    store.endGroup();
    std::sort(found.begin(), found.end(), [](const Entry &a, const Entry &b) { return a.server < b.server; });
    return found;
}

bool ServerTrust::forget(QSettings &store, const QString &serverKey)
{
    // The key is used as given, so a host typed by hand has to go through serverKey() first.
    const QString key = settingsGroup() + u'/' + serverKey;
    if (!store.contains(key))
        return false;
    store.remove(key);
    store.sync();
    return true;
}

void ServerTrust::check(const QString &host, quint16 port, const QString &fingerprint,
                        std::function<void(Verdict)> done)
{
    QSettings store = Settings::store();
    const QString known = remembered(store, host, port);
    const QString shown = ServerAddress::joined(host, port, Ports::Chat);
    // Everything is captured by value because the prompt may answer after check() has returned.
    // The local store is gone by then, so a yes opens its own.
    auto trustOnYes = [host, port, fingerprint, done](bool yes, Verdict otherwise) {
        if (yes) {
            QSettings answerStore = Settings::store();
            remember(answerStore, host, port, fingerprint);
        }
        done(yes ? Verdict::Trusted : otherwise);
    };
    // An entry stored with an empty text counts as no entry: the user is asked as at a first
    // meeting.
    if (!known.isEmpty()) {
        if (known == fingerprint)
            return done(Verdict::Trusted);
        // Never trusted without the user: a changed certificate is what an eavesdropper shows.
        if (!m_prompt)
            return done(Verdict::Changed);
        return m_prompt->warnChanged(shown, known, fingerprint, store.fileName(),
                                     [trustOnYes](bool trustNew) { trustOnYes(trustNew, Verdict::Changed); });
    }
    if (!m_prompt)
        return done(Verdict::Declined);
    m_prompt->askTrust(shown, fingerprint, [trustOnYes](bool yes) { trustOnYes(yes, Verdict::Declined); });
}
