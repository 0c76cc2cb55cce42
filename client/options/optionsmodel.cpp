// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/options/optionsmodel.h"

#include "client/core/voicelevels.h"

// Keeps a working copy of the options, so that edits stay out of the settings until accept()
// writes them back. load() fills m_checks, m_path and m_sliders from m_settings, with the slider
// values held inside range(). moveSlider() changes the copy and also sends the value through
// applyToVoice(), so the voice client may differ from the settings until accept() stores the
// levels or discard() sends the stored ones again.
OptionsModel::Range OptionsModel::range(Slider slider)
{
    switch (slider) {
    case Slider::PlayVolume:
    case Slider::RecVolume:
        return {-10000, 0};
    case Slider::Trigger:
        return {0, 99};
    case Slider::Quality:
        return {1, 100};
    }
    return {0, 0};
}

OptionsModel::OptionsModel(Settings &settings, VoiceLevels *voice) : m_settings(settings), m_voice(voice)
{
    load();
}

void OptionsModel::load()
{
    // The order must follow the Check enum, because index() uses the enum value as the array
    // position: SaveHistory is 4, so it stands fifth.
    m_checks = {m_settings.sound,        m_settings.soundLimited, m_settings.flash,
                m_settings.flashLimited, m_settings.saveHistory,  m_settings.desktopNotifications,
                m_settings.autoReconnect};
    m_path = m_settings.filePath;
    // A slider cannot show a stored value outside its range; it shows the nearest end.
    auto bounded = [](Slider slider, int value) { return qBound(range(slider).minimum, value, range(slider).maximum); };
    // A stored voiceSoundVol of 200 becomes 0 here, and a later accept() writes that 0 back.
    m_sliders[index(Slider::PlayVolume)] = bounded(Slider::PlayVolume, m_settings.voiceSoundVol);
    m_sliders[index(Slider::Quality)] = bounded(Slider::Quality, m_settings.voiceQuality);
    m_sliders[index(Slider::RecVolume)] = bounded(Slider::RecVolume, m_settings.voiceRecVol);
    m_sliders[index(Slider::Trigger)] = bounded(Slider::Trigger, m_settings.voiceTrigger);
}

bool OptionsModel::isEnabled(Check check) const
{
    switch (check) {
    case Check::SoundLimited:
        return isChecked(Check::Sound);
    case Check::FlashLimited:
        return isChecked(Check::Flash);
    default:
        return true;
    }
}

void OptionsModel::moveSlider(Slider slider, int value)
{
    const Range r = range(slider);
    value = qBound(r.minimum, value, r.maximum);
    m_sliders[index(slider)] = value;
    applyToVoice(slider, value);
}

void OptionsModel::applyToVoice(Slider slider, int value)
{
    if (!m_voice)
        return;
    std::optional<VoiceConfig> config = m_voice->clientConfig();
    if (!config)
        return; // no voice session: the slider only moves
    switch (slider) {
    case Slider::RecVolume:
        config->recordVolume = value;
        break;
    case Slider::PlayVolume:
        config->playbackVolume = value;
        break;
    case Slider::Trigger:
        config->threshold = value;
        break;
    case Slider::Quality:
        config->quality = value;
        break;
    }
    m_voice->setClientConfig(*config); // a refusal is ignored
}

// Sends nothing to the voice client, because moveSlider() has already passed on each move.
void OptionsModel::accept()
{
    m_settings.sound = isChecked(Check::Sound);
    m_settings.soundLimited = isChecked(Check::SoundLimited);
    m_settings.flash = isChecked(Check::Flash);
    m_settings.flashLimited = isChecked(Check::FlashLimited);
    m_settings.saveHistory = isChecked(Check::SaveHistory);
    m_settings.desktopNotifications = isChecked(Check::DesktopNotifications);
    m_settings.autoReconnect = isChecked(Check::AutoReconnect);
    m_settings.filePath = m_path;
    m_settings.voiceQuality = sliderValue(Slider::Quality);
    m_settings.voiceRecVol = sliderValue(Slider::RecVolume);
    m_settings.voiceTrigger = sliderValue(Slider::Trigger);
    m_settings.voiceSoundVol = sliderValue(Slider::PlayVolume);
}

void OptionsModel::discard()
{
    // The values come from m_settings, since m_sliders still holds the moved ones. After an
    // accept() both agree, and the earlier levels can no longer be restored.
    applyToVoice(Slider::RecVolume, m_settings.voiceRecVol);
    applyToVoice(Slider::PlayVolume, m_settings.voiceSoundVol);
    applyToVoice(Slider::Quality, m_settings.voiceQuality);
    applyToVoice(Slider::Trigger, m_settings.voiceTrigger);
}
