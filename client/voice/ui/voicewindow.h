// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/voice/voiceprompt.h"
#include "client/voice/voicesession.h"

#include <QWidget>
#include <functional>
#include <map>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class RowLevelBar;

/// frmVoice: the participants with who is speaking, the playback and recording
/// levels, "Verlassen" and "Optionen". It shows what its VoiceSession decides and
/// answers the session's questions with message boxes and the audio setup. Closing
/// it (either button or the close box) unloads it; it deletes itself afterwards.
class VoiceWindow : public QWidget, private VoicePrompt
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 220;
    static constexpr int DesignHeight = 320;
    static constexpr int MinimumHeight = 200;

    using AudioSetupRunner = std::function<void(QWidget *owner, std::function<void(VoicePrompt::SetupOutcome)>)>;

    /// Sets VoiceWindowOpen in `flags`, which must outlive the window.
    VoiceWindow(VoiceClientFlags &flags, AudioSetupRunner audioSetup, VoiceSession::AudioFactory audio = {},
                QWidget *parent = nullptr);
    ~VoiceWindow() override;

    /// Loading: joins the voice room and fixes the width.
    void load(const VoiceSession::Setup &setup);
    VoiceSession &session() { return m_session; }

signals:
    void optionsRequested();
    /// The window has unloaded (VoiceWindowOpen is clear again); it goes next.
    void unloaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void inform(const QString &title, const QString &text, std::function<void()> closed) override;
    void runAudioSetup(std::function<void(SetupOutcome)> done) override;
    void buildControls();
    void showRows();
    void layoutControls();
    void showLevel(quint32 player, int level);
    void showMuted(quint32 player);
    void openRowMenu(const QPoint &position);

    VoiceClientFlags &m_flags;
    AudioSetupRunner m_audioSetup;
    VoiceSession m_session;
    bool m_unloaded = false;

    QTreeWidget *m_lvVoice = nullptr;
    QFrame *m_frameControls = nullptr;
    QProgressBar *m_pbRecVol = nullptr;  ///< the upper bar: it shows the playback
    QProgressBar *m_pbPlayVol = nullptr; ///< the lower bar: it shows the recording
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdOptions = nullptr;
    QFrame *m_picContainer = nullptr;
    std::map<quint32, RowLevelBar *> m_bars; ///< per row, rebuilt with the rows
};
