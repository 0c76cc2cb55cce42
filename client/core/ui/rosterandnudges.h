#pragma once

#include "client/core/nudges.h"
#include "client/core/roster.h"
#include "client/core/typingline.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ListBoxEX;
class MessagePrompt;

/// The main window's buddy list, typing line and nudges in one place. The window
/// owns it: it hands on the dispatcher's reports (which ClientApp connects to the
/// window) to the slots, passes sendData() on as its own signal and shows
/// typingLineChanged() in its status bar; the sound and transcript hooks are filled
/// by the alerts and transcript code.
///
///   connect(dispatcher, &Dispatcher::rosterUpdateReceived, people, &RosterAndNudges::updateRoster);
///   connect(dispatcher, &Dispatcher::typingStatusReceived, people, &RosterAndNudges::updateTypingStatus);
///   connect(dispatcher, &Dispatcher::nudgeReceived, people, &RosterAndNudges::nudgeReceived);
///   connect(dispatcher, &Dispatcher::nudgeSent, people, &RosterAndNudges::nudgeSent);
///   connect(cmdNudge, &QAbstractButton::clicked, people, &RosterAndNudges::sendNudge);
///   connect(people, &RosterAndNudges::typingLineChanged, statusBar, &QStatusBar::showMessage);
class RosterAndNudges : public QObject {
    Q_OBJECT
public:
    /// `window` is what a nudge shakes (the main window).
    RosterAndNudges(ListBoxEX *buddyList, QWidget *window, QObject *parent = nullptr);
    ~RosterAndNudges() override;

    void setOwnName(const QString &name);
    /// Plays an alert sound by number: 1 "nudge.wav", 2 "online.wav".
    void setSoundHook(std::function<void(int sound)> play);
    /// Adds a grey, bold, italic notice line to the transcript.
    void setNoticeHook(std::function<void(const QString &text)> append);
    /// Where the message boxes go; without one, real message boxes owned by the window.
    void setPrompt(MessagePrompt *prompt);
    /// Replaces the window shake (tests count shakes this way).
    void setShakeHook(std::function<void()> shake);

    /// The selected name in the buddy list, empty when none.
    QString selectedName() const;
    QString typingLine() const { return m_typing.text(); }

public slots:
    // The flags arrive as the dispatcher reads them: true only for the exact "true".
    /// "userlst" report.
    void updateRoster(const QString &name, bool online);
    /// "typing" report; emits the new status bar text.
    void updateTypingStatus(const QString &name, bool typing);
    void nudgeReceived(const QString &sender, bool senderIsAdmin);
    void nudgeSent(const QString &recipient);
    /// "'Nudge' senden": to the selected name.
    void sendNudge();

signals:
    void sendData(const QString &message);
    /// The status bar text: "anna,bernd machen eine Eingabe", empty when nobody types.
    void typingLineChanged(const QString &text);

private:
    class ListAdapter;

    QPointer<ListBoxEX> m_list;
    QPointer<QWidget> m_window;
    std::unique_ptr<ListAdapter> m_adapter;
    std::unique_ptr<MessagePrompt> m_ownPrompt;
    MessagePrompt *m_prompt = nullptr;
    std::unique_ptr<Roster> m_roster;
    std::unique_ptr<Nudges> m_nudges;
    TypingLine m_typing;
    std::function<void(int)> m_playSound;
    std::function<void(const QString &)> m_appendNotice;
    std::function<void()> m_shake;
};
