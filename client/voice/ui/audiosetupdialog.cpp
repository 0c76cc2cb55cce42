// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/ui/audiosetupdialog.h"

#include "client/voice/audioprocessingchoice.h"
#include "client/voice/ui/levelmeter.h"
#include "platform/voice/audio/audiodevices.h"
#include "platform/voice/audio/voiceaudio.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Lets the user try out a microphone and loudspeaker and stores the choice only on OK. The
// constructor builds the controls, and start() must follow it: it fills the lists, shows the
// dialog and opens the audio, or ends the dialog when a device kind is missing. Picking another
// device rebuilds the VoiceAudio object in restartAudio(), while the check boxes and the test tone
// act on the running one. done() releases it on both ways out. fill() leaves the default entry
// selected when the stored id matches no present device.
void fill(QComboBox *box, const QList<AudioDeviceInfo> &devices, const QByteArray &chosen)
{
    // The first entry is the system default: no stored choice.
    box->addItem(QStringLiteral("Standardgerät"), QByteArray());
    for (const AudioDeviceInfo &d : devices) {
        box->addItem(d.description.isEmpty() ? QString::fromUtf8(d.id) : d.description, d.id);
        if (d.id == chosen)
            box->setCurrentIndex(box->count() - 1);
    }
}
} // namespace

// The levels are clamped once here, so the meter's mark and the VoiceAudio object work with the
// same threshold. The lists stay empty and m_audio stays null until start().
AudioSetupDialog::AudioSetupDialog(const VoiceConfig &levels, QWidget *parent)
    : QDialog(parent), m_levels(levels.clamped())
{
    setObjectName(QStringLiteral("frmAudioSetup"));
    setWindowTitle(QStringLiteral("Audio Assistent"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_cboMicrophone = new QComboBox(this);
    m_cboMicrophone->setObjectName(QStringLiteral("cboMicrophone"));
    m_cboLoudspeaker = new QComboBox(this);
    m_cboLoudspeaker->setObjectName(QStringLiteral("cboLoudspeaker"));
    m_meter = new LevelMeter(this);
    m_meter->setObjectName(QStringLiteral("meter"));
    m_meter->setThreshold(m_levels.threshold);
    m_cmdTestTone = new QPushButton(QStringLiteral("Testton abspielen"), this);
    m_cmdTestTone->setObjectName(QStringLiteral("cmdTestTone"));
    m_cmdTestTone->setCheckable(true);
    const VoiceProcessing stored = AudioProcessingChoice::load();
    m_chkEcho = new QCheckBox(QStringLiteral("Echo unterdrücken"), this);
    m_chkEcho->setObjectName(QStringLiteral("chkEcho"));
    // Set before the toggled connections exist, so restoring the stored state triggers no handler.
    m_chkEcho->setChecked(stored.echoCancel);
    m_chkNoise = new QCheckBox(QStringLiteral("Rauschen unterdrücken"), this);
    m_chkNoise->setObjectName(QStringLiteral("chkNoise"));
    m_chkNoise->setChecked(stored.noiseSuppression);
    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Mikrofon:"), m_cboMicrophone);
    form->addRow(QStringLiteral("Lautsprecher:"), m_cboLoudspeaker);
    form->addRow(QStringLiteral("Mikrofonpegel:"), m_meter);
    auto *hint =
        new QLabel(QStringLiteral("Die rote Marke ist die Empfindlichkeit: lauter gesprochen wird gesendet."), this);
    hint->setWordWrap(true);
    form->addRow(QString(), hint);
    form->addRow(QString(), m_cmdTestTone);
    form->addRow(QString(), m_chkEcho);
    form->addRow(QString(), m_chkNoise);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("cmdOk"));
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_lblStatus);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    connect(buttons, &QDialogButtonBox::accepted, this, &AudioSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AudioSetupDialog::reject);
    // The button's checked state is the record of the wish: without a VoiceAudio object only the
    // caption changes, and the started handler in restartAudio() applies the tone later.
    connect(m_cmdTestTone, &QPushButton::toggled, this, [this](bool on) {
        m_cmdTestTone->setText(on ? QStringLiteral("Testton beenden") : QStringLiteral("Testton abspielen"));
        if (m_audio)
            m_audio->setTestTone(on);
    });
    // A change is heard at once on the running audio but reaches the settings only through
    // accept().
    for (QCheckBox *box : {m_chkEcho, m_chkNoise}) {
        connect(box, &QCheckBox::toggled, this, [this] {
            if (m_audio)
                m_audio->setProcessing(processing());
        });
    }
}

AudioSetupDialog::~AudioSetupDialog() = default;

void AudioSetupDialog::start()
{
    const QList<AudioDeviceInfo> mics = AudioDevices::microphones();
    const QList<AudioDeviceInfo> speakers = AudioDevices::loudspeakers();
    if (mics.isEmpty() || speakers.isEmpty()) {
        // The box belongs to this dialog's parent, not to the dialog, which is about to close and
        // delete itself and would take the message with it.
        auto *box = new QMessageBox(
            QMessageBox::Information, QStringLiteral("Audio Assistent"),
            mics.isEmpty()
                ? QStringLiteral("Es wurde kein Mikrofon gefunden. Der Audio Assistent wird geschlossen.")
                : QStringLiteral("Es wurde kein Lautsprecher gefunden. Der Audio Assistent wird geschlossen."),
            QMessageBox::Ok, parentWidget());
        box->setObjectName(QStringLiteral("msgNoAudioDevice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        // Closed on the next turn: whoever opened it hears of the end after its call.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    const AudioDeviceChoice stored = AudioDeviceChoice::load();
    // The lists are filled before the signals are connected; adding the first entry and selecting
    // the stored one change the index and would each restart the audio.
    fill(m_cboMicrophone, mics, stored.microphone);
    fill(m_cboLoudspeaker, speakers, stored.loudspeaker);
    connect(m_cboMicrophone, &QComboBox::currentIndexChanged, this, &AudioSetupDialog::restartAudio);
    connect(m_cboLoudspeaker, &QComboBox::currentIndexChanged, this, &AudioSetupDialog::restartAudio);
    show();
    restartAudio();
}

// Reads the id kept as item data, not the visible text; the "Standardgerät" entry yields an empty
// id, which save() turns into a removed key.
AudioDeviceChoice AudioSetupDialog::choice() const
{
    return {m_cboMicrophone->currentData().toByteArray(), m_cboLoudspeaker->currentData().toByteArray()};
}

VoiceProcessing AudioSetupDialog::processing() const
{
    return {m_chkEcho->isChecked(), m_chkNoise->isChecked()};
}

// Runs once from start() and again after each device change. A new object knows nothing of the old
// one, so levels, processing, connections and test tone are all set up again.
void AudioSetupDialog::restartAudio()
{
    // The old object is destroyed before the new one is made, so the two never hold a device at
    // the same time, and its signals can no longer reach the meter.
    m_audio.reset();
    // Otherwise the last level of the old device would stand until the new one measures, or for
    // good if it fails to start.
    m_meter->setLevel(0);
    m_lblStatus->clear();
    m_audio = std::make_unique<VoiceAudio>();
    m_audio->setConfig(m_levels);
    m_audio->setProcessing(processing());
    connect(m_audio.get(), &VoiceAudio::inputLevelMeasured, m_meter, &LevelMeter::setLevel);
    // A failure only shows its text and leaves the dialog open, so another device can be picked,
    // which starts afresh.
    auto showProblem = [this](int, const QString &text) {
        m_meter->setLevel(0);
        m_lblStatus->setText(text);
    };
    connect(m_audio.get(), &VoiceAudio::startFailed, this, showProblem);
    connect(m_audio.get(), &VoiceAudio::deviceFailed, this, showProblem);
    // The tone waits for a successful start; a button still pressed carries it over to the newly
    // chosen device.
    connect(m_audio.get(), &VoiceAudio::started, this, [this] {
        m_lblStatus->clear();
        m_audio->setTestTone(m_cmdTestTone->isChecked());
    });
    const AudioDeviceChoice c = choice();
    // Comes after the connections, so a failure reported during the call itself still reaches the
    // status line.
    m_audio->start(c.microphone, c.loudspeaker);
}

// Saves before QDialog::accept(), which runs done() and sends the closing signals, so a listener
// that loads the settings then finds the new values. The levels passed to the constructor are not
// written.
void AudioSetupDialog::accept()
{
    choice().save();
    AudioProcessingChoice::save(processing());
    QDialog::accept();
}

// accept() and reject() both end here, and so does the close box by way of reject(). When no
// device was found m_audio is still null and the reset does nothing.
void AudioSetupDialog::done(int result)
{
    // The devices go with the dialog, before anyone hears of its end.
    m_audio.reset();
    QDialog::done(result);
}
