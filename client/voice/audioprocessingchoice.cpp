// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/audioprocessingchoice.h"

#include "client/core/settings.h"

#include <QSettings>

namespace {
// Keeps the two voice processing switches as text in a settings store, either one handed in or the
// program's own.
constexpr QLatin1String EchoCancel("Voice/EchoCancel");
constexpr QLatin1String NoiseSuppression("Voice/NoiseSuppression");

bool flag(QSettings &store, QLatin1String key)
{
    // A missing key counts as on, but a stored text other than exactly "true", such as "1" or
    // "True", counts as off.
    return store.value(key, QStringLiteral("true")).toString() == QLatin1String("true");
}
QString text(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

namespace AudioProcessingChoice {

VoiceProcessing load(QSettings &store)
{
    // The values are matched by position: echo first, then noise, as in
    // AudioSetupDialog::processing().
    return {flag(store, EchoCancel), flag(store, NoiseSuppression)};
}

void save(QSettings &store, const VoiceProcessing &processing)
{
    store.setValue(EchoCancel, text(processing.echoCancel));
    store.setValue(NoiseSuppression, text(processing.noiseSuppression));
}

VoiceProcessing load()
{
    QSettings store = Settings::store();
    return load(store);
}

void save(const VoiceProcessing &processing)
{
    QSettings store = Settings::store();
    save(store, processing);
}

} // namespace AudioProcessingChoice
