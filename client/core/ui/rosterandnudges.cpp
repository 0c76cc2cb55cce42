/*
 * Joins the buddy list widget to the roster, nudge and typing logic, none of which touches the
 * window directly. Reports enter through the slots, have their bool flags converted by Wire::flag,
 * and go to m_roster, m_nudges or m_typing. Results leave as the two signals or through the sound,
 * notice and shake hooks, which may be unset.
 */
#include "client/core/ui/rosterandnudges.h"

#include "client/controls/listboxex.h"
#include "client/core/ui/messageboxprompt.h"
#include "client/core/ui/shakewindow.h"
#include "shared/wire.h"

// The buddy list as the roster sees it: rows from 1, the empty text outside.
class RosterAndNudges::ListAdapter : public RosterList {
public:
    explicit ListAdapter(RosterAndNudges &owner) : m_owner(owner) {}
    // The QPointer turns null when the widget is destroyed, so the roster then sees an empty list
    // instead of a dangling one.
    int count() const override { return m_owner.m_list ? m_owner.m_list->listCount() : 0; }
    QString item(int index) const override
    {
        return m_owner.m_list ? m_owner.m_list->listItems(index) : QString();
    }
    void add(const QString &name) override
    {
        if (m_owner.m_list)
            m_owner.m_list->addItem(name);
    }
    void remove(int index) override
    {
        if (m_owner.m_list)
            m_owner.m_list->remove(index);
    }

private:
    RosterAndNudges &m_owner;
};

// The initialisers follow the declaration order in the header: m_ownPrompt has to exist before
// m_prompt borrows it, and the adapter before the roster takes a reference to it.
RosterAndNudges::RosterAndNudges(ListBoxEX *buddyList, QWidget *window, QObject *parent)
    : QObject(parent),
      m_list(buddyList),
      m_window(window),
      m_adapter(std::make_unique<ListAdapter>(*this)),
      m_ownPrompt(std::make_unique<MessageBoxPrompt>(window)),
      m_prompt(m_ownPrompt.get())
{
    // The hooks look the current functions up at call time, so they can be set later.
    m_roster = std::make_unique<Roster>(*m_adapter, [this](int sound) {
        if (m_playSound)
            m_playSound(sound);
    });
    Nudges::Hooks hooks;
    hooks.send = [this](const QString &message) { emit sendData(message); };
    hooks.appendNotice = [this](const QString &text) {
        if (m_appendNotice)
            m_appendNotice(text);
    };
    hooks.playSound = [this](int sound) {
        if (m_playSound)
            m_playSound(sound);
    };
    // A hook set through setShakeHook replaces the real shake entirely; otherwise the window
    // shakes, provided it still exists.
    hooks.shakeWindow = [this] {
        if (m_shake)
            m_shake();
        else if (m_window)
            shakeWindow(m_window, 5, 1000, 10);
    };
    m_nudges = std::make_unique<Nudges>(std::move(hooks), m_prompt);
}

// Defined here because the unique_ptr can only delete ListAdapter where that class is complete,
// which is in this file.
RosterAndNudges::~RosterAndNudges() = default;

void RosterAndNudges::setOwnName(const QString &name)
{
    m_nudges->setOwnName(name);
}

void RosterAndNudges::setSoundHook(std::function<void(int)> play)
{
    m_playSound = std::move(play);
}

void RosterAndNudges::setNoticeHook(std::function<void(const QString &)> append)
{
    m_appendNotice = std::move(append);
}

void RosterAndNudges::setPrompt(MessagePrompt *prompt)
{
    // Null brings back the built-in message boxes. A prompt passed in is not owned, so it has to
    // outlive its use here.
    m_prompt = prompt ? prompt : m_ownPrompt.get();
    m_nudges->setPrompt(m_prompt);
}

void RosterAndNudges::setShakeHook(std::function<void()> shake)
{
    m_shake = std::move(shake);
}

QString RosterAndNudges::selectedName() const
{
    return m_list ? m_list->listItems(m_list->selectedItem()) : QString();
}

void RosterAndNudges::updateRoster(const QString &name, bool online)
{
    m_roster->updateRoster(name, Wire::flag(online));
}

void RosterAndNudges::updateTypingStatus(const QString &name, bool typing)
{
    // The signal goes out for every report, even when the text stays the same.
    emit typingLineChanged(m_typing.update(name, Wire::flag(typing)));
}

void RosterAndNudges::nudgeReceived(const QString &sender, bool senderIsAdmin)
{
    m_nudges->nudgeReceived(sender, Wire::flag(senderIsAdmin));
}

void RosterAndNudges::nudgeSent(const QString &recipient)
{
    m_nudges->nudgeSent(recipient);
}

void RosterAndNudges::sendNudge()
{
    // The selection is read at the moment of sending, and an empty name is passed on as well.
    m_nudges->sendNudge(selectedName());
}
