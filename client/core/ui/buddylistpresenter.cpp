// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/buddylistpresenter.h"

#include "client/controls/listboxex.h"
#include "client/core/ui/messageboxprompt.h"
#include "client/core/ui/shakewindow.h"

// The buddy list as the roster sees it: rows from 1, the empty text outside.
class BuddyListPresenter::ListAdapter : public RosterList
{
public:
    explicit ListAdapter(BuddyListPresenter &owner) : m_owner(owner) {}
    // m_list is a QPointer and turns null when the widget is destroyed. The roster then sees an
    // empty list, and add() and remove() do nothing.
    int count() const override { return m_owner.m_list ? m_owner.m_list->listCount() : 0; }
    QString item(int index) const override { return m_owner.m_list ? m_owner.m_list->listItems(index) : QString(); }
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
    BuddyListPresenter &m_owner;
};

// The order of the members in the header matters: m_adapter and m_ownPrompt come before m_roster
// and m_nudges, so they are built before the objects that are handed them and destroyed after
// them.
BuddyListPresenter::BuddyListPresenter(ListBoxEX *buddyList, QWidget *window, QObject *parent)
    : QObject(parent), m_list(buddyList), m_window(window), m_adapter(std::make_unique<ListAdapter>(*this)),
      m_ownPrompt(std::make_unique<MessageBoxPrompt>(window)), m_prompt(m_ownPrompt.get())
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
    // A shake hook takes the place of the built-in shake. With no hook and the window already
    // destroyed, nothing happens.
    hooks.shakeWindow = [this] {
        if (m_shake)
            m_shake();
        else if (m_window)
            shakeWindow(m_window, 5, 1000, 10);
    };
    m_nudges = std::make_unique<Nudges>(std::move(hooks), m_prompt);
}

// Defined here because the header only forward-declares ListAdapter and MessagePrompt, and
// unique_ptr needs the complete types to delete them.
BuddyListPresenter::~BuddyListPresenter() = default;

void BuddyListPresenter::setOwnNameSource(Nudges::NameSource ownName)
{
    // Passed straight on and not kept here, unlike the sound, notice and shake hooks.
    m_nudges->setOwnNameSource(std::move(ownName));
}

void BuddyListPresenter::setSoundHook(std::function<void(int)> play)
{
    m_playSound = std::move(play);
}

void BuddyListPresenter::setNoticeHook(std::function<void(const QString &)> append)
{
    m_appendNotice = std::move(append);
}

void BuddyListPresenter::setPrompt(MessagePrompt *prompt)
{
    // Null brings back the own message boxes, so m_prompt is never null. A prompt passed in is not
    // owned and has to outlive its use here. Nudges received its pointer at construction, so it
    // has to be told of the change.
    m_prompt = prompt ? prompt : m_ownPrompt.get();
    m_nudges->setPrompt(m_prompt);
}

void BuddyListPresenter::setShakeHook(std::function<void()> shake)
{
    m_shake = std::move(shake);
}

QString BuddyListPresenter::selectedName() const
{
    return m_list ? m_list->listItems(m_list->selectedItem()) : QString();
}

void BuddyListPresenter::updateRoster(const QString &name, bool online)
{
    m_roster->updateRoster(name, online);
}

void BuddyListPresenter::updateTypingStatus(const QString &name, bool typing)
{
    // Emitted at each report, even when the text stays the same.
    emit typingLineChanged(m_typing.update(name, typing));
}

void BuddyListPresenter::nudgeReceived(const QString &sender, bool senderIsAdmin)
{
    m_nudges->nudgeReceived(sender, senderIsAdmin);
}

void BuddyListPresenter::nudgeSent(const QString &recipient)
{
    m_nudges->nudgeSent(recipient);
}

void BuddyListPresenter::sendNudge()
{
    // The selection is read at the moment of the call and handed on even when the name is empty.
    m_nudges->sendNudge(selectedName());
}
