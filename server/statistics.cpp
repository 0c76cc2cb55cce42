// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/statistics.h"

#include "server/passworddigest.h"
#include "server/userregistry.h"
#include "server/voicechat.h"
#include "shared/formatsize.h"

#include <algorithm>

namespace {

// Adds up the traffic of the whole user table for the status text, builds the session table's
// cells and counts bans down. Stored voice bytes cover what the user record holds; while a user
// has a voice player, that player's current figures are added on top. Sums run in 64 bits and are
// clamped to 32 before they are formatted. Each tick leaves its totals behind as the base of the
// next tick's rates.
qint32 clamp32(qint64 value)
{
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

Statistics::Statistics(UserRegistry &users, const VoiceChat &voice, QObject *parent)
    : QObject(parent), m_users(users), m_voice(voice)
{
}

// Bytes of the user's current voice player, which the caller adds to the stored figure. A VoiceID
// of -1 means no player, so the voice room isn't asked.
qint64 Statistics::liveVoiceSent(int user) const
{
    const qint32 player = m_users.user(user).voiceID;
    if (player == -1)
        return 0;
    const auto traffic = m_voice.playerTraffic(player);
    return traffic ? traffic->bytesSent : 0; // a player that cannot report counts 0
}

qint64 Statistics::liveVoiceReceived(int user) const
{
    const qint32 player = m_users.user(user).voiceID;
    if (player == -1)
        return 0;
    const auto traffic = m_voice.playerTraffic(player);
    return traffic ? traffic->bytesReceived : 0;
}

// Divides by 1024 * 30 = 30720, so a delta of 46080 bytes gives one and a half. The quotient is
// formed from the magnitude and the sign put back afterwards; a small negative delta that rounds
// to "0" gets no minus.
QString Statistics::formatRate(qint64 delta)
{
    // Totals only grow; a negative delta would come from a voice player's figures
    // moving between live and ended, and keeps its sign.
    const QString text = formatQuotient(delta < 0 ? -delta : delta, qint64(1024) * PeriodSeconds);
    return delta < 0 && text != QLatin1String("0") ? u'-' + text : text;
}

void Statistics::statisticsTick()
{
    qint64 sent = 0;
    qint64 received = 0;
    // lastUserIndex() is itself a valid index, hence <=.
    for (int i = 0; i <= m_users.lastUserIndex(); ++i) {
        const UserRecord &record = m_users.user(i);
        // The cast widens the first operand, so the whole sum is 64-bit and can't overflow before
        // clamp32 sees it.
        received += qint64(record.bytesReceived) + record.voiceBytesReceived + liveVoiceReceived(i);
        sent += qint64(record.bytesSent) + record.voiceBytesSent + liveVoiceSent(i);
    }
    // The rates are differences of these clamped totals, not of the raw sums, so a total resting
    // at the 32-bit limit shows a rate of 0.
    const qint32 sentTotal = clamp32(sent);
    const qint32 receivedTotal = clamp32(received);
    // sic: "kb/s)" after the received rate has no space before it, unlike the sent one.
    m_statusText = QStringLiteral("Gesendet: ") + formatSize(sentTotal) + QStringLiteral(" (")
                   + formatRate(qint64(sentTotal) - m_previousSent) + QStringLiteral(" kb/s) Empfangen: ")
                   + formatSize(receivedTotal) + QStringLiteral(" (")
                   + formatRate(qint64(receivedTotal) - m_previousReceived) + QStringLiteral("kb/s)");
    // Stored only after the text is built, as formatRate above still needs the previous tick's
    // totals.
    m_previousSent = sentTotal;
    m_previousReceived = receivedTotal;
    emit statusTextChanged(m_statusText);
}

void Statistics::banTick()
{
    for (int i = 0; i <= m_users.lastUserIndex(); ++i) {
        UserRecord &record = m_users.user(i);
        // Zero means no ban and must stay zero; a ban of 3 is over after three calls.
        if (record.banTime != 0)
            --record.banTime;
    }
}

QStringList Statistics::sessionHeaders()
{
    // The order must match the cells appended in sessionRows(), as only the position ties a cell
    // to its header.
    return {QStringLiteral("Benutzername"),
            QStringLiteral("Passwort"),
            QStringLiteral("Admin"),
            QStringLiteral("BanTime"),
            QStringLiteral("wscID"),
            QStringLiteral("VoiceEnabled"),
            QStringLiteral("VoiceID"),
            QStringLiteral("Gesendet"),
            QStringLiteral("Empfangen"),
            QStringLiteral("Gesendet (VoiceChat)"),
            QStringLiteral("Empfangen (VoiceChat)")};
}

QVector<QStringList> Statistics::sessionRows() const
{
    QVector<QStringList> rows;
    rows.reserve(m_users.count());
    for (int i = 0; i <= m_users.lastUserIndex(); ++i) {
        const UserRecord &r = m_users.user(i);
        rows.append({r.name, PasswordDigest::methodName(r.password),
                     r.admin ? QStringLiteral("true") : QStringLiteral("false"), QString::number(r.banTime),
                     QString::number(r.wscID),
                     // sic: German here, where the admin column says "true" and "false".
                     r.voiceEnabled ? QStringLiteral("Wahr") : QStringLiteral("Falsch"), QString::number(r.voiceID),
                     formatSize(r.bytesSent), formatSize(r.bytesReceived),
                     formatSize(clamp32(qint64(r.voiceBytesSent) + liveVoiceSent(i))),
                     formatSize(clamp32(qint64(r.voiceBytesReceived) + liveVoiceReceived(i)))});
    }
    return rows;
}
