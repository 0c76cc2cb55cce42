// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ConnectionSlots;
class FileRelay;

/// What the router adds to file offers between two clients of ours: who announced
/// which features ("features|relay|resume" after the login), which offers wait for
/// an answer, and, when an offer is accepted, the relay tickets for both sides and
/// the resume question passed on to the sender. A client that never announced a
/// feature is never sent anything new.
class TransferBroker
{
public:
    /// The user's chat slot (-1 while offline), asked at the moment of use.
    using SlotOf = std::function<qint32(const QString &name)>;

    TransferBroker(ConnectionSlots &connections, SlotOf slotOf);

    /// Relays go here; without one (or while it is off) nothing is relayed.
    void setFileRelay(FileRelay *relay) { m_relay = relay; }

    /// A login on this slot: what an earlier connection there announced is gone.
    void forgetSlot(qint32 slot);
    /// "features|…" from the user on this slot.
    void announce(qint32 slot, const QString &name, const QStringList &features);
    /// The features both users announced, in the order of the first one's list.
    QStringList sharedFeatures(const QString &a, const QString &b) const;

    /// Before "file" goes to the receiver: remembers the offer, and tells a capable
    /// receiver what both sides can do.
    void offerMade(const QString &sender, const QString &receiver, const QString &fileName, const QString &sizeText);
    /// Before "acceptfile" goes to the sender: an accepted offer gets its relay
    /// tickets; any answer ends the wait.
    void offerAnswered(const QString &receiver, const QString &sender, bool accepted);
    /// "resume|sender|held|size|hash" from the receiver: passed on when the offer
    /// waits and both sides can resume. False when it goes nowhere.
    bool resumeAsked(const QString &receiver, const QString &sender, const QString &held, const QString &size,
                     const QString &hash);

private:
    struct Announcement
    {
        QString name;
        QStringList features;
    };
    struct Offer
    {
        QString sender;
        QString receiver;
        QString fileName;
        QString sizeText;
    };

    bool has(const QString &name, const char *feature) const;
    QList<Offer>::iterator findOffer(const QString &sender, const QString &receiver);

    ConnectionSlots &m_slots;
    SlotOf m_slotOf;
    FileRelay *m_relay = nullptr;
    QHash<qint32, Announcement> m_announced;
    /// One per sender: a client offers one file at a time.
    QList<Offer> m_offers;
};
