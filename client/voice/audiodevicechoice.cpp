// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/audiodevicechoice.h"

#include "client/core/settings.h"

#include <QSettings>

namespace {
// Reads and writes the two device ids as text in a settings store; the overloads without a store
// open the program's own and pass it on.
constexpr QLatin1String Microphone("Voice/Microphone");
constexpr QLatin1String Loudspeaker("Voice/Loudspeaker");

void put(QSettings &store, QLatin1String key, const QByteArray &id)
{
    // The default device is the absence of a choice.
    if (id.isEmpty())
        store.remove(key);
    else
        store.setValue(key, QString::fromUtf8(id));
}
} // namespace

AudioDeviceChoice AudioDeviceChoice::load(QSettings &store)
{
    // A missing key reads as an empty string and gives an empty id, the same default-device value
    // for which put() removes the key.
    return {store.value(Microphone).toString().toUtf8(), store.value(Loudspeaker).toString().toUtf8()};
}

void AudioDeviceChoice::save(QSettings &store) const
{
    put(store, Microphone, microphone);
    put(store, Loudspeaker, loudspeaker);
}

AudioDeviceChoice AudioDeviceChoice::load()
{
    QSettings store = Settings::store();
    return load(store);
}

void AudioDeviceChoice::save() const
{
    QSettings store = Settings::store();
    save(store);
}
