// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/ui/voicerowmenu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidgetAction>

// Builds one of two menus, depending on the constructor: a volume slider with a mute entry, or a
// microphone mute entry alone. The first keeps its own clamped copy of the volume, which both
// controls edit and send whole, so a change of one carries the other's current value along.
VoiceRowMenu::VoiceRowMenu(const QString &name, const PlayerVolume &volume, QWidget *parent)
    : QMenu(parent), m_volume(volume.clamped())
{
    setObjectName(QStringLiteral("mnuVoiceRow"));
    // The menu deletes itself on closing, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    addSection(name);

    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 4, 8, 4);
    m_label = new QLabel(box);
    m_label->setObjectName(QStringLiteral("lblVolume"));
    m_slider = new QSlider(Qt::Horizontal, box);
    m_slider->setObjectName(QStringLiteral("sldVolume"));
    m_slider->setRange(0, PlayerVolume::MaxPercent);
    m_slider->setSingleStep(5);
    m_slider->setPageStep(25);
    m_slider->setTickInterval(50);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setMinimumWidth(160);
    // Set before valueChanged is connected, so opening the menu reports no change.
    m_slider->setValue(m_volume.percent);
    layout->addWidget(m_label);
    layout->addWidget(m_slider);
    showPercent(m_volume.percent);
    auto *sliderAction = new QWidgetAction(this);
    // The action takes ownership of the box, and with it the slider and label.
    sliderAction->setDefaultWidget(box);
    addAction(sliderAction);

    QAction *mute = addAction(QStringLiteral("Stumm"));
    mute->setObjectName(QStringLiteral("mnuMute"));
    mute->setCheckable(true);
    mute->setChecked(m_volume.muted);

    connect(m_slider, &QSlider::valueChanged, this, [this](int percent) {
        showPercent(percent);
        m_volume.percent = percent;
        emit volumeChanged(m_volume);
    });
    connect(mute, &QAction::toggled, this, [this](bool on) {
        m_volume.muted = on;
        emit volumeChanged(m_volume);
    });
}

VoiceRowMenu::VoiceRowMenu(bool microphoneMuted, QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("mnuVoiceRow"));
    setAttribute(Qt::WA_DeleteOnClose);
    QAction *mute = addAction(QStringLiteral("Mikrofon stumm"));
    mute->setObjectName(QStringLiteral("mnuMicrophoneMute"));
    mute->setCheckable(true);
    mute->setChecked(microphoneMuted);
    // This menu has no slider or label; m_label stays null, so showPercent() must not be called
    // here.
    connect(mute, &QAction::toggled, this, &VoiceRowMenu::microphoneMuteToggled);
}

void VoiceRowMenu::showPercent(int percent)
{
    m_label->setText(QStringLiteral("Lautstärke: %1 %").arg(percent));
}
