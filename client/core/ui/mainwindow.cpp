// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/mainwindow.h"

#include "client/controls/buddylist.h"
#include "client/controls/listboxex.h"
#include "client/controls/mnemonics.h"
#include "client/controls/readablecolours.h"
#include "client/core/chatsession.h"
#include "client/controls/dialogs.h"
#include "client/core/transcript.h"
#include "client/core/typingformat.h"
#include "client/core/ui/inputbox.h"
#include "client/core/ui/buddylistpresenter.h"
#include "client/core/ui/mainwindowicons.h"
#include "shared/trayicon.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// Builds the main window and connects its controls to the session, the transcript, the input box
// and the buddy list presenter; many menu and button choices leave as signals for the window's
// owner. Positions are worked out by hand: m_layout holds the current rectangles, computeLayout()
// derives the next ones from them, and applyLayout() puts them on the widgets after a resize or
// when the search bar comes or goes. The session's wentOnline and wentOffline switch the controls
// and the tray tooltip. start() adds the tray icon and lets links open, and shutDown() takes both
// back.
const QColor WindowBack(244, 245, 235);
const QColor FrameGrey(128, 128, 128);
/// The button face colour 15463924 (red in the low byte).
const QColor ImageButtonBack(0xF4, 0xF4, 0xEB);

const QString TooltipOnline = QStringLiteral("Dovudared 9 - Online");
const QString TooltipOffline = QStringLiteral("Dovudared 9 - nicht verbunden");

// Makes a one-pixel box owned by the parent. A plain QFrame box is drawn in the WindowText colour,
// which is why that palette role carries the grey.
QFrame *outline(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::WindowText, FrameGrey);
    frame->setPalette(palette);
    return frame;
}

// Grows a control's rectangle by one pixel on each side for its outline: QRect(5, 4, 455, 317)
// becomes QRect(4, 3, 457, 319).
QRect framed(const QRect &rect)
{
    return rect.adjusted(-1, -1, 1, 1);
}

} // namespace

// The rectangles m_layout starts from. computeLayout() never changes some of their values, so
// these fix them for good: the buddy list's width, the input box's height, the size of the button
// frame, the left edges of transcript and input box, and the top edges of transcript and buddy
// list.
MainWindow::Layout MainWindow::designLayout()
{
    return {QRect(5, 4, 455, 317), QRect(466, 3, 139, 318), QRect(5, 329, 455, 52), QRect(464, 327, 145, 57)};
}

// Derives the rectangles for a new inner size from the previous ones, not from the design, so a
// size whose step is skipped keeps its last usable value.
MainWindow::Layout MainWindow::computeLayout(const Layout &previous, const QSize &inner)
{
    // Each step on its own: a step that would give a negative size is skipped and
    // the next one still runs.
    Layout next = previous;
    const int w = inner.width();
    const int h = inner.height();
    const int buddyWidth = previous.buddies.width();
    const int messageHeight = previous.message.height();

    // What remains of the width after the transcript's left margin, the buddy list and one Gap on
    // either side of that list.
    if (const int width = w - next.chat.left() - buddyWidth - 2 * Gap; width >= 0)
        next.chat.setWidth(width);
    // Positions are set without a check, so the buddy list keeps to the right edge even when the
    // widths beside it could not shrink further.
    next.buddies.moveLeft(w - buddyWidth - Gap);
    if (const int width = w - next.message.left() - buddyWidth - 2 * Gap; width >= 0)
        next.message.setWidth(width);
    next.buttons.moveLeft(next.buddies.left());
    // Transcript and buddy list share one height. With the input box placed below, the space
    // between transcript and input box comes to 2 * Gap minus the transcript's top, which is 2 *
    // Gap - 4 with the design's top of 4.
    if (const int height = h - messageHeight - StatusBarHeight - 3 * Gap; height >= 0) {
        next.chat.setHeight(height);
        next.buddies.setHeight(height);
    }
    next.message.moveTop(h - messageHeight - StatusBarHeight - Gap);
    next.buttons.moveTop(next.message.top());
    return next;
}

// The session, transcript and settings are kept by reference and must outlive the window. The
// order of the steps matters: buildMenus() connects actions to the input box that buildControls()
// makes, and the presenter needs the finished buddy list.
MainWindow::MainWindow(ChatSession &session, Transcript &transcript, Settings &settings, QWidget *parent)
    : QMainWindow(parent), m_session(session), m_transcript(transcript), m_settings(settings),
      m_tray(new TrayIcon(this)), m_layout(designLayout())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Zwatter"));
    setWindowIcon(MainWindowIcons::program());
    // Closing or hiding this window does not by itself make Qt end the application as it would for
    // the last open window.
    setAttribute(Qt::WA_QuitOnClose, false);

    buildControls();
    buildMenus();
    // Alt+letter for every menu, the captions' words unchanged.
    Mnemonics::assign(menuBar());

    connect(&m_session, &ChatSession::statusTextChanged, this, &MainWindow::setStatusText);
    connect(&m_session, &ChatSession::wentOnline, this, &MainWindow::onWentOnline);
    connect(&m_session, &ChatSession::wentOffline, this, &MainWindow::onWentOffline);
    connect(&m_transcript, &Transcript::changed, this, &MainWindow::scrollTranscriptToEnd);

    m_people = new BuddyListPresenter(m_lstBuddys, this, this);
    m_people->setOwnNameSource([this] { return m_session.ownName(); });
    m_people->setNoticeHook([this](const QString &text) { emit noticeAdded(text); });
    m_people->setSoundHook([this](int sound) { emit alertSoundRequested(sound); });
    connect(m_people, &BuddyListPresenter::typingLineChanged, this, &MainWindow::setStatusText);
    connect(m_cmdNudge, &QAbstractButton::clicked, m_people, &BuddyListPresenter::sendNudge);
    // The send-file button shows "pressed" while a transfer is offered or asked; a
    // click never changes that itself.
    m_cmdSendFile->setCheckable(true);
    connect(m_cmdSendFile, &QAbstractButton::clicked, this, [this] {
        // A checkable button has already toggled itself when clicked arrives, so the stored state
        // is put back: with m_sendFilePressed false, the button the click has just checked is
        // unchecked again. This comes before the signal, because a listener may call
        // setSendFilePressed(), whose result must stand.
        m_cmdSendFile->setChecked(m_sendFilePressed);
        emit sendFileRequested(m_people->selectedName());
    });
    // This action and mnuNudge below were made in buildMenus(), before the presenter existed, so
    // they are connected here and looked up by object name. Renaming them there breaks these
    // connections.
    connect(findChild<QAction *>(QStringLiteral("mnuFileTransfer")), &QAction::triggered, this,
            [this] { emit sendFileRequested(m_people->selectedName()); });
    // The list selects the entry under the mouse before it reports each file.
    connect(m_lstBuddys, &ListBoxEX::fileDragDrop, this,
            [this](const QString &path) { emit fileDropped(m_people->selectedName(), path); });
    connect(findChild<QAction *>(QStringLiteral("mnuNudge")), &QAction::triggered, m_people,
            &BuddyListPresenter::sendNudge);

    connect(m_rtbMessage, &InputBox::sendData, this, &MainWindow::sendData);
    m_rtbMessage->setSelectedNameSource([this] { return m_people->selectedName(); });
    m_rtbMessage->setOwnNameSource([this] { return m_session.ownName(); });

    // The menu bar takes its height from the window, so it is added to leave the central widget
    // its design size.
    resize(DesignInnerSize.width(), DesignInnerSize.height() + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() = default;

// Creates the controls as children of m_inner or of a widget inside it. Most get no position here,
// since applyLayout() places them; only the buttons in frameButtons have fixed places, relative to
// that frame.
void MainWindow::buildControls()
{
    m_inner = new QWidget(this);
    m_inner->setObjectName(QStringLiteral("frmMainInner"));
    m_inner->setAutoFillBackground(true);
    // The beige window, the white page of the transcript and the input box: each
    // with black text, whatever palette the desktop has.
    ReadableColours::setLightPage(m_inner, WindowBack);
    setCentralWidget(m_inner);

    // The outlines lie under their controls and show one pixel around them.
    m_shpChat = outline(m_inner);
    // Sibling widgets stack in the order they are made, so the outlines have to come before the
    // controls that cover them.
    m_shpBuddy = outline(m_inner);
    m_shpMessage = outline(m_inner);

    m_rtbChat = new QTextBrowser(m_inner);
    m_rtbChat->setObjectName(QStringLiteral("RTBChat"));
    m_rtbChat->setFrameShape(QFrame::NoFrame);
    // Without this the browser would follow a clicked link itself and replace the transcript with
    // its target. Now a click only emits anchorClicked, and onLinkClicked() decides.
    m_rtbChat->setOpenLinks(false);
    m_rtbChat->setOpenExternalLinks(false);
    // The view shows the transcript's own document and does not take ownership of it, so text
    // added to the transcript appears here without copying.
    m_rtbChat->setDocument(m_transcript.document());
    // Taking a document lays it out at the hidden view's width at once, and again on
    // every insert (a day's history at start-up). A null page size defers the
    // layout until the view is shown and sized, as for a view's own document.
    m_transcript.document()->setPageSize(QSizeF(0, 0));
    // The default font is a property of the document, so it has to be set after setDocument().
    QFont chatFont(QStringLiteral("Arial"));
    chatFont.setPointSizeF(9);
    m_rtbChat->document()->setDefaultFont(chatFont);
    connect(m_rtbChat, &QTextBrowser::anchorClicked, this, &MainWindow::onLinkClicked);

    m_rtbMessage = new InputBox(m_inner);
    m_rtbMessage->setObjectName(QStringLiteral("RTBMessage"));
    m_rtbMessage->setFrameShape(QFrame::NoFrame);
    m_rtbMessage->setDefaultFormat(TypingFormat::fromSettings(m_settings));
    // The dialogs answer later; one that is still open when the box goes closes with it.
    m_rtbMessage->setFontChooser([box = m_rtbMessage](QWidget *owner, const QFont &preset, auto done) {
        // The colour is the colour menu's business; the font dialog passes it through.
        Dialogs::showFontDialog(owner, Dialogs::choiceFromFont(preset, 0), box,
                                [done = std::move(done)](const Dialogs::FontChoice &chosen) {
                                    // A cancelled dialog answers too, with nullopt, on which the
                                    // input box leaves its format and defaults as they are.
                                    if (chosen.cancelled)
                                        done(std::nullopt);
                                    else
                                        done(Dialogs::fontForDialog(chosen));
                                });
    });
    m_rtbMessage->setColourChooser([box = m_rtbMessage](QWidget *owner, const QColor &preset, auto done) {
        // The dialog works with a colour number, so the preset is converted on the way in and the
        // choice on the way back.
        Dialogs::showColorDialog(owner, Dialogs::colourValue(preset), box,
                                 [done = std::move(done)](const Dialogs::ColourChoice &chosen) {
                                     if (chosen.cancelled)
                                         done(std::nullopt);
                                     else
                                         done(Dialogs::colourFromValue(chosen.colour));
                                 });
    });
    connect(m_rtbMessage, &InputBox::defaultFormatChanged, this,
            [this](const TypingFormat &format) { format.toSettings(m_settings); });

    m_lstBuddys = new ListBoxEX(m_inner);
    m_lstBuddys->setObjectName(QStringLiteral("lstBuddys"));
    BuddyList::applyStyle(*m_lstBuddys);

    m_frameButtons = new QFrame(m_inner);
    m_frameButtons->setObjectName(QStringLiteral("frameButtons"));
    m_frameButtons->setFrameShape(QFrame::NoFrame);
    // The places are relative to frameButtons, so the whole group moves when applyLayout() moves
    // the frame.
    auto imageButton = [this](const char *name, const QString &tip, const QIcon &icon, const QRect &place) {
        auto *button = new QToolButton(m_frameButtons);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setIcon(icon);
        button->setAutoRaise(false);
        button->setGeometry(place);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, ImageButtonBack);
        button->setPalette(palette);
        return button;
    };
    m_cmdPrivateMessage = imageButton("cmdPrivateMessage", QStringLiteral("Private Nachricht senden"),
                                      MainWindowIcons::privateMessage(), QRect(8, 0, 33, 25));
    m_cmdSendFile = imageButton("cmdSendFile", QStringLiteral("Eine Datei senden"), MainWindowIcons::sendFile(),
                                QRect(56, 0, 33, 25));
    m_cmdSendFile->setEnabled(false);
    m_cmdNudge = imageButton("cmdNudge", QStringLiteral("Einen 'Nudge' senden"), MainWindowIcons::nudge(),
                             QRect(104, 0, 25, 25));
    m_cmdNudge->setEnabled(false);
    m_cmdSend = new QPushButton(QStringLiteral("Senden"), m_frameButtons);
    m_cmdSend->setObjectName(QStringLiteral("cmdSend"));
    m_cmdSend->setGeometry(5, 31, 133, 23);
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSizeF(8.25);
    m_cmdSend->setFont(verdana);
    connect(m_cmdSend, &QPushButton::clicked, m_rtbMessage, &InputBox::sendPublic);
    // The signal's flag is dropped on purpose of the slot: updateSendEnabled() reads canSend()
    // itself, because the button depends on the connection as well.
    connect(m_rtbMessage, &InputBox::sendEnabledChanged, this, &MainWindow::updateSendEnabled);
    connect(m_cmdPrivateMessage, &QToolButton::clicked, m_rtbMessage, &InputBox::sendPrivately);

    // This bar is a plain child of m_inner and not the main window's own status bar, so no Qt
    // layout places it. applyLayout() finds it by its object name and sets its geometry.
    auto *statusBar = new QStatusBar(m_inner);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(false);
    m_statusLabel = new QLabel(statusBar);
    m_statusLabel->setObjectName(QStringLiteral("StatusBarText"));
    statusBar->addWidget(m_statusLabel, 1);
    m_cmdReconnectNow = new QPushButton(QStringLiteral("Jetzt verbinden"), statusBar);
    m_cmdReconnectNow->setObjectName(QStringLiteral("cmdReconnectNow"));
    m_cmdLogOutNow = new QPushButton(QStringLiteral("Abmelden"), statusBar);
    m_cmdLogOutNow->setObjectName(QStringLiteral("cmdLogOutNow"));
    // Both buttons stay hidden until showReconnectButtons(true). They take no focus, so a click
    // leaves the caret where it was, and the height limit keeps them inside the bar.
    for (QPushButton *button : {m_cmdReconnectNow, m_cmdLogOutNow}) {
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMaximumHeight(StatusBarHeight - 2);
        button->hide();
        statusBar->addPermanentWidget(button);
    }
    connect(m_cmdReconnectNow, &QPushButton::clicked, this, &MainWindow::reconnectNowChosen);
    connect(m_cmdLogOutNow, &QPushButton::clicked, &m_session, &ChatSession::logOut);

    // The window starts in its offline state. This call touches the input box and every button in
    // the frame, so it must come after all of them are made.
    setOnlineControlsEnabled(false);
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    auto item = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    auto topMenu = [this, bar](const char *name, const QString &caption) {
        QMenu *menu = bar->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        // The menu and its entry in the bar are two objects. Both get the name, and findChild()
        // tells them apart by type.
        menu->menuAction()->setObjectName(QLatin1String(name));
        return menu;
    };
    // The panel arrives later through setSmiliePanel(), so the member is read each time the lambda
    // runs and may still be null.
    auto hideSmilies = [this] {
        if (m_picSmiliesContainer)
            m_picSmiliesContainer->hide();
    };

    QMenu *zwatter = topMenu("mnuZwatter", QStringLiteral("Zwatter"));
    connect(zwatter, &QMenu::aboutToShow, this, hideSmilies);
    // sic: the trailing blank belongs to the caption; keep it.
    connect(item(zwatter, "mnuFont", QStringLiteral("Schriftart ändern ")), &QAction::triggered, m_rtbMessage,
            &InputBox::chooseFont);
    connect(item(zwatter, "mnuFontColor", QStringLiteral("Schriftfarbe ändern")), &QAction::triggered, m_rtbMessage,
            &InputBox::chooseColour);
    connect(item(zwatter, "mnuSendMessage", QStringLiteral("Nachricht senden")), &QAction::triggered, m_rtbMessage,
            &InputBox::sendPublic);
    addSearchItems(zwatter);
    zwatter->addSeparator()->setObjectName(QStringLiteral("TRZ1"));
    connect(item(zwatter, "mnuLogOut", QStringLiteral("Ausloggen")), &QAction::triggered, &m_session,
            &ChatSession::logOut);
    connect(item(zwatter, "mnuCloseMessenger", QStringLiteral("Messenger Beenden")), &QAction::triggered, this,
            &QWidget::close);

    QMenu *others = topMenu("mnuOtherUser", QStringLiteral("Andere Benutzer"));
    connect(others, &QMenu::aboutToShow, this, hideSmilies);
    item(others, "mnuNudge", QStringLiteral("'Nudge' senden"));
    connect(item(others, "mnuprivateMessage", QStringLiteral("Private Nachricht senden")), &QAction::triggered,
            m_rtbMessage, &InputBox::sendPrivately);
    item(others, "mnuFileTransfer", QStringLiteral("Dateitransfer"));

    QAction *smilies = bar->addAction(QStringLiteral("Smilies"));
    smilies->setObjectName(QStringLiteral("mnuSmilies"));
    // Unlike its neighbours this entry does not hide the panel first, so a listener can still see
    // whether it is open.
    connect(smilies, &QAction::triggered, this, &MainWindow::smiliesMenuChosen);
    QAction *voice = bar->addAction(QStringLiteral("VoiceChat beitreten"));
    voice->setObjectName(QStringLiteral("mnuVoiceChat"));
    // An action placed directly in the bar opens no menu and has no aboutToShow, so the panel is
    // hidden on triggered. Being connected first, this runs before voiceChatMenuChosen goes out.
    connect(voice, &QAction::triggered, this, hideSmilies);
    connect(voice, &QAction::triggered, this, &MainWindow::voiceChatMenuChosen);

    QMenu *options = topMenu("mnuOptions", QStringLiteral("Optionen"));
    connect(options, &QMenu::aboutToShow, this, hideSmilies);
    connect(item(options, "mnuAudioA", QStringLiteral("Audio Assistenten starten")), &QAction::triggered, this,
            &MainWindow::audioSetupMenuChosen);
    connect(item(options, "mnuMOptions", QStringLiteral("Messenger Optionen")), &QAction::triggered, this,
            &MainWindow::optionsChosen);

    QMenu *question = topMenu("mnuQuestionMark", QStringLiteral("?"));
    connect(item(question, "mnuHelp", QStringLiteral("Hilfe")), &QAction::triggered, this, &MainWindow::helpChosen);
    QAction *about = item(question, "mnuAbout", QStringLiteral("About"));
    connect(about, &QAction::triggered, this, hideSmilies);
    connect(about, &QAction::triggered, this, &MainWindow::aboutChosen);
}

// Puts the finished window into service; shutDown() is the counterpart that undoes the tray icon,
// the links and the minimum size.
void MainWindow::start()
{
    scrollTranscriptToEnd();
    m_linksEnabled = true;
    setMinimumSize(MinimumSize);
    // The tray's menu says what the window's own menu says; its end is the same close.
    m_tray->setMenuEntries(QStringLiteral("Zwatter"), QStringLiteral("Messenger Beenden"));
    // The unique connection keeps a second start() after shutDown() from connecting close() twice.
    connect(m_tray, &TrayIcon::endRequested, this, &QWidget::close, Qt::UniqueConnection);
    // The tooltip given here is replaced through modify() as soon as the session goes online or
    // offline.
    m_tray->add(this, windowIcon(), QString());
}

// Closes the visible windows that belong to this one, such as open dialogs, but not this window
// itself.
void MainWindow::closeAll()
{
    QList<QPointer<QWidget>> owned;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Direct children include ordinary parts such as the central widget and the menu bar;
        // isWindow() picks out those that are windows of their own.
        if (child->isWindow() && child->isVisible())
            owned << child;
    }
    // Closing one may end another (a font dialog's box with it).
    for (const QPointer<QWidget> &window : owned) {
        if (window)
            window->close();
    }
}

// After this, clicks on links do nothing, and the window may shrink below MinimumSize again.
void MainWindow::shutDown()
{
    m_tray->remove();
    m_linksEnabled = false;
    setMinimumSize(0, 0);
}

// Takes over a panel, which must not be null, and destroys it together with the window. It is
// raised because it floats over the other controls; applyLayout() gives it no place.
void MainWindow::setSmiliePanel(QWidget *panel)
{
    m_picSmiliesContainer = panel;
    panel->setParent(m_inner);
    panel->hide();
    panel->raise();
}

void MainWindow::insertIntoMessage(const QString &text)
{
    // textCursor() returns a copy. Inserting through it replaces any selected text, and setting it
    // back puts the visible caret behind the insertion.
    QTextCursor cursor = m_rtbMessage->textCursor();
    cursor.insertText(text);
    m_rtbMessage->setTextCursor(cursor);
    // Typing goes on where the code went in.
    m_rtbMessage->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showLoggedInAs(const QString &name)
{
    setWindowTitle(QStringLiteral("Zwatter - Angemeldet als ") + name);
}

// The state is remembered as well as shown, because the button's click handler restores it from
// m_sendFilePressed. setChecked() emits no clicked, so this never starts a file request.
void MainWindow::setSendFilePressed(bool pressed)
{
    m_sendFilePressed = pressed;
    m_cmdSendFile->setChecked(pressed);
}

void MainWindow::showReconnectButtons(bool shown)
{
    m_cmdReconnectNow->setVisible(shown);
    m_cmdLogOutNow->setVisible(shown);
}

QString MainWindow::statusText() const
{
    return m_statusLabel->text();
}

// The session's status and the presenter's typing line both end up here, and the later text
// replaces the earlier one.
void MainWindow::setStatusText(const QString &text)
{
    m_statusLabel->setText(text);
}

void MainWindow::setOnlineControlsEnabled(bool enabled)
{
    m_rtbMessage->setEnabled(enabled);
    // This asks the session and does not use the enabled argument, so the session must already
    // report its new state when it emits wentOnline or wentOffline.
    updateSendEnabled();
    m_cmdNudge->setEnabled(enabled);
    m_cmdSendFile->setEnabled(enabled);
    m_cmdPrivateMessage->setEnabled(enabled);
}

void MainWindow::updateSendEnabled()
{
    // "Senden" needs both: a connection and something in the input box.
    m_cmdSend->setEnabled(m_session.isOnline() && m_rtbMessage->canSend());
}

void MainWindow::onWentOnline()
{
    m_tray->modify(TooltipOnline, windowIcon());
    // The controls are enabled before the focus is set, since a disabled input box cannot take it.
    setOnlineControlsEnabled(true);
    m_rtbMessage->setFocus();
}

// Empties the buddy list and locks the controls. The transcript and any unsent text in the input
// box stay.
void MainWindow::onWentOffline()
{
    m_tray->modify(TooltipOffline, windowIcon());
    m_lstBuddys->clear();
    setOnlineControlsEnabled(false);
}

void MainWindow::onLinkClicked(const QUrl &url)
{
    // Links open only between start() and shutDown().
    if (m_linksEnabled)
        Transcript::openLink(url.toString());
}

// Runs on every change of the transcript, so new text moves the view to the end even if the reader
// had scrolled up. The delayed second step has the window as its context and is dropped if the
// window is gone by then.
void MainWindow::scrollTranscriptToEnd()
{
    QScrollBar *bar = m_rtbChat->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The document's layout may grow the range a moment later.
    QTimer::singleShot(0, this, [this] {
        QScrollBar *later = m_rtbChat->verticalScrollBar();
        later->setValue(later->maximum());
    });
}

void MainWindow::applyLayout()
{
    const QSize inner = m_inner->size();
    m_layout = computeLayout(m_layout, inner);
    // The search bar's room is taken from a copy. m_layout.chat keeps the full height, so repeated
    // calls do not shrink it step by step and hiding the bar gives the space back.
    const QRect chat = roomForSearchBar(m_layout.chat);
    m_rtbChat->setGeometry(chat);
    m_lstBuddys->setGeometry(m_layout.buddies);
    m_rtbMessage->setGeometry(m_layout.message);
    m_frameButtons->setGeometry(m_layout.buttons);
    m_shpChat->setGeometry(framed(chat));
    m_shpBuddy->setGeometry(framed(m_layout.buddies));
    m_shpMessage->setGeometry(framed(m_layout.message));
    if (auto *bar = m_inner->findChild<QStatusBar *>(QStringLiteral("StatusBar")))
        bar->setGeometry(0, inner.height() - StatusBarHeight, inner.width(), StatusBarHeight);
    // The suggestion list is placed by window coordinates under the caret, so it has to follow
    // once the input box has moved.
    m_rtbMessage->updateSuggestions();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The central widget has its new size only after the main window's layout ran.
    if (QLayout *own = layout())
        own->activate();
    applyLayout();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_retreat == WindowRetreat::Hide) {
        // Minimised, the window lives on in the tray icon only.
        QTimer::singleShot(0, this, [this] {
            // The check is repeated because the window may have been restored before the timer
            // fired.
            if (isMinimized())
                hide();
        });
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Listeners hear of the closing while the window is still there. They cannot stop it, because
    // the event is accepted afterwards in any case.
    emit closing();
    event->accept();
}

// Finding things again ----------------------------------------------------------------

void MainWindow::addSearchItems(QMenu *zwatter)
{
    QAction *search = zwatter->addAction(QStringLiteral("Suchen…"));
    search->setObjectName(QStringLiteral("mnuSearch"));
    search->setShortcut(QKeySequence::Find);
    // With window scope the key works while the focus is in the input box or the transcript. It is
    // also QAction's default, which the history search below uses.
    search->setShortcutContext(Qt::WindowShortcut);
    connect(search, &QAction::triggered, this, &MainWindow::searchChosen);
    QAction *history = zwatter->addAction(QStringLiteral("Verlauf durchsuchen…"));
    history->setObjectName(QStringLiteral("mnuSearchHistory"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(history, &QAction::triggered, this, &MainWindow::historySearchChosen);
}

// Takes over a bar, which must not be null. The event filter goes in last, so hiding the bar here
// runs no layout; from then on eventFilter() answers when the bar is shown or hidden.
void MainWindow::setSearchBar(QWidget *bar)
{
    m_searchBar = bar;
    bar->setParent(m_inner);
    bar->hide();
    bar->installEventFilter(this);
}

// Returns the transcript's rectangle less the room for the bar and, although const, also moves the
// bar into that room. A missing or hidden bar leaves the rectangle unchanged.
QRect MainWindow::roomForSearchBar(const QRect &chat) const
{
    if (!m_searchBar || m_searchBar->isHidden())
        return chat;
    const int height = m_searchBar->sizeHint().height();
    QRect shrunk = chat;
    shrunk.setHeight(qMax(0, chat.height() - height - Gap));
    // QRect::bottom() is the last row inside, hence the + 1. With a transcript at top 4 and height
    // 317 and a bar 30 high, the transcript keeps 287 - Gap rows and the bar spans 291 to 320,
    // ending where the full transcript ended.
    m_searchBar->setGeometry(chat.left(), shrunk.bottom() + 1 + Gap, chat.width(), height);
    return shrunk;
}

void MainWindow::showTranscriptPosition(int position)
{
    QTextCursor cursor(m_rtbChat->document());
    // characterCount() includes the final paragraph mark, so the last valid position is one less.
    // Positions outside the document are moved to its nearest end.
    cursor.setPosition(qBound(0, position, m_rtbChat->document()->characterCount() - 1));
    const QRect place = m_rtbChat->cursorRect(cursor);
    const int height = m_rtbChat->viewport()->height();
    // cursorRect() is relative to the viewport, so a line lying wholly between 0 and its height is
    // in view already and nothing scrolls.
    if (place.top() >= 0 && place.bottom() < height)
        return;
    QScrollBar *bar = m_rtbChat->verticalScrollBar();
    // Brings the line to the middle: at scroll value 500, with the line's centre at 900 and a
    // viewport 300 high, the new value is 1250 and the line then lies at 150. The scroll bar
    // limits the value near either end.
    bar->setValue(bar->value() + place.center().y() - height / 2);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchBar && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // Runs the layout without a resize, so the transcript gives up or regains the bar's room
        // at once.
        applyLayout();
        // Typing resumes in the input box when the bar goes, but only if the box can take input
        // and this window is the active one. The event itself is passed on and not consumed.
        if (event->type() == QEvent::Hide && m_rtbMessage->isEnabled() && isActiveWindow())
            m_rtbMessage->setFocus();
    }
    return QMainWindow::eventFilter(watched, event);
}
