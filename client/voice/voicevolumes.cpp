// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/voicevolumes.h"

#include "client/core/settings.h"

#include <QSettings>
#include <QUrl>

namespace {
// A name may hold "/" or "\", which the store reads as groups.
QString keyOf(const QString &name, QLatin1String field)
{
    // Encoding turns "/" into "%2F", so the name "a/b" gives "VoiceVolumes/a%2Fb/Volume" and stays
    // one group. The encoded name is pure ASCII, so fromLatin1() loses nothing.
    return QLatin1String("VoiceVolumes/") + QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'/' + field;
}
} // namespace

namespace VoiceVolumes {

PlayerVolume load(QSettings &store, const QString &name)
{
    PlayerVolume v;
    bool ok = false;
    // A missing or non-numeric entry leaves `ok` false and the default percentage in place.
    const int percent = store.value(keyOf(name, QLatin1String("Volume"))).toInt(&ok);
    if (ok)
        v.percent = percent;
    // Anything but the exact text "true", a missing entry included, counts as not muted.
    v.muted = store.value(keyOf(name, QLatin1String("Muted"))).toString() == QLatin1String("true");
    return v.clamped();
}

void save(QSettings &store, const QString &name, const PlayerVolume &volume)
{
    const PlayerVolume v = volume.clamped();
    // Compared after clamping, so an out-of-range value that clamps to the default also removes
    // the group with both its keys.
    if (v == PlayerVolume()) {
        // The default needs no entry: the group keeps only who was changed.
        store.remove(QLatin1String("VoiceVolumes/") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
        return;
    }
    store.setValue(keyOf(name, QLatin1String("Volume")), v.percent);
    store.setValue(keyOf(name, QLatin1String("Muted")), v.muted ? QStringLiteral("true") : QStringLiteral("false"));
}

PlayerVolume load(const QString &name)
{
    QSettings store = Settings::store();
    return load(store, name);
}

void save(const QString &name, const PlayerVolume &volume)
{
    QSettings store = Settings::store();
    save(store, name, volume);
}

} // namespace VoiceVolumes
