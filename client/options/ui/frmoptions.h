// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/options/optionsmodel.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class VoiceLevels;

/// frmOptions: the alert options, the folder for incoming files, the history and
/// the four voice levels over the settings in memory, and the list of trusted
/// server certificates (its own dialog, which changes the settings file at once). Shown without blocking;
/// deletes itself when closed. OK ("Einstellungen übernehmen") copies into the
/// settings, "Einstellungen verwerfen" gives the voice client its levels back, the
/// close box does neither.
class FrmOptions : public QWidget
{
    Q_OBJECT
public:
    /// The inner size, pixels (about 423 by 360 with the frame).
    static constexpr QSize InnerSize{417, 352};
    /// The headings' blue (red 0x33, green 0x5E, blue 0xA8).
    static QColor headingColour() { return QColor(0x33, 0x5E, 0xA8); }

    /// `settings` and `voice` (may be null) must outlive the dialog.
    FrmOptions(Settings &settings, VoiceLevels *voice, QWidget *parent = nullptr);

    const OptionsModel &model() const { return m_model; }

private:
    void buildControls();
    void showModel();
    void applyEnablingRule();
    void onCheckToggled(OptionsModel::Check check, bool checked);
    void onSliderMoved(OptionsModel::Slider slider, int value);
    void chooseFolder();
    void acceptAndClose();
    void discardAndClose();

    OptionsModel m_model;
    std::array<QCheckBox *, OptionsModel::CheckCount> m_chkOption{};
    std::array<QSlider *, OptionsModel::SliderCount> m_sliders{};
    QLineEdit *m_txtPath = nullptr;
    QPushButton *m_cmdGetPath = nullptr;
    QPushButton *m_cmdCertificates = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdOk = nullptr;
    bool m_showing = false;
};
