// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/transferbroker.h"

#include "server/connectionslots.h"
#include "server/filerelay.h"
#include "server/logcategories.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

namespace {

// Brings the two sides of a file transfer together by sending them messages over their chat
// connections. Clients announce features per slot, and an offer is remembered from offerMade()
// until it is answered or the sender makes another. While it stands, the receiver may ask to
// resume; once accepted, it can lead to a relay permit with one token for each side. A feature is
// used only if both sides announced it.
QString word(const char *messageWord)
{
    return QLatin1String(messageWord);
}

} // namespace

TransferBroker::TransferBroker(ConnectionSlots &connections, SlotOf slotOf)
    : m_slots(connections), m_slotOf(std::move(slotOf))
{
}

// Drops the slot's announcement, so the next connection there starts without features.
void TransferBroker::forgetSlot(qint32 slot)
{
    m_announced.remove(slot);
}

void TransferBroker::announce(qint32 slot, const QString &name, const QStringList &features)
{
    // Only the words we know, each once; the list is short and stays so.
    QStringList known;
    for (const char *feature : {MessageWord::Feature::Relay, MessageWord::Feature::Resume}) {
        if (features.contains(QLatin1String(feature)))
            known << QLatin1String(feature);
    }
    // Replaces any earlier announcement of the slot. The name is kept with it for the check in
    // has().
    m_announced.insert(slot, Announcement{name, known});
}

bool TransferBroker::has(const QString &name, const char *feature) const
{
    const qint32 slot = m_slotOf(name);
    // A slot number can pass to another user. Comparing the stored name keeps that user from
    // inheriting features announced by the one before.
    const auto it = m_announced.constFind(slot);
    // An announcement counts for the user who made it on this connection only.
    return slot >= 0 && it != m_announced.cend() && it->name == name && it->features.contains(QLatin1String(feature));
}

QStringList TransferBroker::sharedFeatures(const QString &a, const QString &b) const
{
    QStringList shared;
    for (const char *feature : {MessageWord::Feature::Relay, MessageWord::Feature::Resume}) {
        if (has(a, feature) && has(b, feature))
            shared << QLatin1String(feature);
    }
    return shared;
}

// Returns end() when there is no such offer. The iterator doesn't survive a change to m_offers.
QList<TransferBroker::Offer>::iterator TransferBroker::findOffer(const QString &sender, const QString &receiver)
{
    return std::find_if(m_offers.begin(), m_offers.end(),
                        [&](const Offer &o) { return o.sender == sender && o.receiver == receiver; });
}

void TransferBroker::offerMade(const QString &sender, const QString &receiver, const QString &fileName,
                               const QString &sizeText)
{
    // A sender has one open offer at a time: after offers to B and then to C, an answer from B
    // finds nothing.
    m_offers.removeIf([&](const Offer &o) { return o.sender == sender; });
    m_offers.append(Offer{sender, receiver, fileName, sizeText});
    const QStringList shared = sharedFeatures(sender, receiver);
    // With no feature in common the receiver gets no message at all.
    if (!shared.isEmpty())
        m_slots.sendToSlot(m_slotOf(receiver),
                           Wire::join(QStringList{word(MessageWord::PeerFeatures), sender} + shared));
}

void TransferBroker::offerAnswered(const QString &receiver, const QString &sender, bool accepted)
{
    const auto offer = findOffer(sender, receiver);
    if (offer == m_offers.end()) {
        qCDebug(lcServerRouter) << receiver << "answered" << sender << "who offered nothing: no relay";
        return;
    }
    // Copied first, because erase() invalidates the iterator and the file name and size are needed
    // for the permit.
    const Offer taken = *offer;
    // Removed whether accepted or declined, so a second answer to the same offer can't obtain a
    // second permit.
    m_offers.erase(offer);
    // Without a relay, or if either side lacks the feature, the answer ends here and neither side
    // is sent anything.
    if (!accepted || !m_relay || !has(sender, MessageWord::Feature::Relay)
        || !has(receiver, MessageWord::Feature::Relay))
        return;
    const qint32 senderSlot = m_slotOf(sender);
    const qint32 receiverSlot = m_slotOf(receiver);
    // Taken for each side separately, since one may be connected with TLS and the other without;
    // the relay and the messages below use the same two values.
    const bool senderTls = m_slots.isEncrypted(senderSlot);
    const bool receiverTls = m_slots.isEncrypted(receiverSlot);
    const auto tickets = m_relay->permit(sender, receiver, taken.fileName, taken.sizeText, senderTls, receiverTls);
    if (!tickets)
        return;
    const QString port = QString::number(m_relay->serverPort());
    const auto security = [](bool tls) { return tls ? QStringLiteral("tls") : QStringLiteral("plain"); };
    // Each side is told the other's name, its own token, and "tls" or "plain" according to its own
    // chat connection.
    m_slots.sendToSlot(
        senderSlot, Wire::join({word(MessageWord::Relay), receiver, tickets->senderToken, port, security(senderTls)}));
    m_slots.sendToSlot(receiverSlot, Wire::join({word(MessageWord::Relay), sender, tickets->receiverToken, port,
                                                 security(receiverTls)}));
}

// Forwards the receiver's held, size and hash texts unchanged to the sender. The offer must still
// be open, so this has to come before offerAnswered(), and it stays open afterwards. False means
// that nothing was sent.
bool TransferBroker::resumeAsked(const QString &receiver, const QString &sender, const QString &held,
                                 const QString &size, const QString &hash)
{
    if (findOffer(sender, receiver) == m_offers.end() || !has(sender, MessageWord::Feature::Resume)
        || !has(receiver, MessageWord::Feature::Resume))
        return false;
    m_slots.sendToSlot(m_slotOf(sender), Wire::join({word(MessageWord::Resume), receiver, held, size, hash}));
    return true;
}
