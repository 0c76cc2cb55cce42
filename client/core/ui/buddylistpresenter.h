// SPDX-License-Identifier: GPL-3.0-or-later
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

/// Presents the buddy list: the roster in the main window's list, the typing line
/// and the nudges. The window owns it and shows typingLineChanged() in its status
/// bar; ClientApp connects the dispatcher's reports to it directly and its
/// sendData() to the session; the sound and transcript hooks are filled by the
/// alerts and transcript code.
///
///   connect(dispatcher, &Dispatcher::rosterUpdateReceived, people, &BuddyListPresenter::updateRoster);
///   connect(dispatcher, &Dispatcher::typingStatusReceived, people, &BuddyListPresenter::updateTypingStatus);
///   connect(dispatcher, &Dispatcher::nudgeReceived, people, &BuddyListPresenter::nudgeReceived);
///   connect(dispatcher, &Dispatcher::nudgeSent, people, &BuddyListPresenter::nudgeSent);
///   connect(cmdNudge, &QAbstractButton::clicked, people, &BuddyListPresenter::sendNudge);
///   connect(people, &BuddyListPresenter::typingLineChanged, statusBar, &QStatusBar::showMessage);
class BuddyListPresenter : public QObject
{
    Q_OBJECT
public:
    /// `window` is what a nudge shakes (the main window).
    BuddyListPresenter(ListBoxEX *buddyList, QWidget *window, QObject *parent = nullptr);
    ~BuddyListPresenter() override;

    /// The own name, asked at each nudge (the chat session knows it).
    void setOwnNameSource(Nudges::NameSource ownName);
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
