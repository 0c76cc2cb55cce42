// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/settings.h"

#include <QString>

#include <array>

class VoiceLevels;

/// What the options dialog shows and does, without widgets: the six check boxes,
/// the folder for incoming files and the four voice sliders, loaded from the
/// settings in memory. Slider moves go live to the voice client only; OK copies
/// everything into the settings, "Einstellungen verwerfen" puts the voice client's
/// levels back to the settings' values. Nothing here writes the store.
class OptionsModel
{
public:
    /// chkOption(0) to chkOption(5), in that order.
    enum class Check { Sound, SoundLimited, Flash, FlashLimited, SaveHistory, DesktopNotifications, AutoReconnect };
    static constexpr int CheckCount = 7;
    enum class Slider { PlayVolume, Quality, RecVolume, Trigger };
    static constexpr int SliderCount = 4;

    struct Range
    {
        int minimum;
        int maximum;
    };
    static Range range(Slider slider);
    static constexpr int SmallStep = 1;
    static constexpr int LargeStep = 5;

    /// `voice` may be null (no voice client); both must outlive the model.
    OptionsModel(Settings &settings, VoiceLevels *voice);

    /// Takes the values in memory (done on construction too).
    void load();

    bool isChecked(Check check) const { return m_checks[index(check)]; }
    void setChecked(Check check, bool checked) { m_checks[index(check)] = checked; }
    /// The enabling rule: "Sounds nur …" only while "Sound abspielen" is ticked,
    /// "Fenster nur blinken …" only while "Blinkende Fenster" is. A disabled box
    /// keeps its mark, and OK still takes it over.
    bool isEnabled(Check check) const;

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    int sliderValue(Slider slider) const { return m_sliders[index(slider)]; }
    /// The user moved the slider: it keeps the value, and the running voice client
    /// gets it at once (its configuration read, the one field replaced, written
    /// back). Failures are ignored; the settings do not change.
    void moveSlider(Slider slider, int value);

    /// OK: the boxes, the folder and the sliders into the settings in memory.
    void accept();
    /// "Einstellungen verwerfen": the voice client gets the four levels of the
    /// settings back, one after the other as slider moves would; nothing is copied.
    void discard();

private:
    static int index(Check check) { return int(check); }
    static int index(Slider slider) { return int(slider); }
    void applyToVoice(Slider slider, int value);

    Settings &m_settings;
    VoiceLevels *m_voice;
    std::array<bool, CheckCount> m_checks{};
    QString m_path;
    std::array<int, SliderCount> m_sliders{};
};
