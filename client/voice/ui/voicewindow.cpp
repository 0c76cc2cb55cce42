// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/ui/voicewindow.h"

#include "client/controls/readablecolours.h"
#include "client/controls/widgethelpers.h"
#include "client/voice/ui/rowlevelbar.h"
#include "client/voice/ui/voiceicons.h"
#include "client/voice/ui/voicerowmenu.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

// What the window shows, as lines for whoever watches it (off unless enabled with
// QT_LOGGING_RULES="zwatter.voice.info=true").
Q_LOGGING_CATEGORY(lcVoiceWindow, "zwatter.voice", QtWarningMsg)

namespace {
// Shows what a VoiceSession reports and passes the user's choices back to it. The constructor
// builds the controls and connects the session's signals, and load() then starts the connection
// and limits the window's size. A change of the participants rebuilds the list together with
// m_bars, the map through which level and mute reports find their row by player number. Closing
// unloads the session, and m_unloaded keeps closeEvent() and the destructor from both doing it.
constexpr int Gap = 4;
constexpr int BarRow = 20;
constexpr int ButtonHeight = 24;
// 4 + 20 + 4 + 20 + 4 + 24 + 4 = 80 pixels: two bar rows and the buttons, with gaps around them.
// buildControls() steps through the same sum with y, so a new row must be added in both places.
constexpr int ControlsHeight = Gap + BarRow + Gap + BarRow + Gap + ButtonHeight + Gap;
} // namespace

VoiceWindow::VoiceWindow(VoiceClientFlags &flags, AudioSetupRunner audioSetup, VoiceSession::AudioFactory audio,
                         QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      m_flags(flags), m_audioSetup(std::move(audioSetup)), m_session(flags, *this, std::move(audio))
{
    setObjectName(QStringLiteral("frmVoice"));
    setWindowTitle(QStringLiteral("VoiceChat"));
    setAttribute(Qt::WA_DeleteOnClose);
    ReadableColours::setLightPage(this, QColor(224, 224, 224));
    setAutoFillBackground(true);
    resize(DesignWidth, DesignHeight);
    buildControls();
    m_flags.voiceWindowOpen = true;

    connect(&m_session, &VoiceSession::rowsChanged, this, &VoiceWindow::showRows);
    connect(&m_session, &VoiceSession::admitted, this, [this] {
        m_picContainer->hide();
        qCInfo(lcVoiceWindow, "zugelassen");
    });
    // These two look swapped but are not: playback drives the bar beside the loudspeaker picture,
    // recording the one beside the microphone.
    connect(&m_session, &VoiceSession::playbackLevelChanged, m_pbRecVol, &QProgressBar::setValue);
    connect(&m_session, &VoiceSession::recordLevelChanged, m_pbPlayVol, &QProgressBar::setValue);
    connect(&m_session, &VoiceSession::playerLevelChanged, this, &VoiceWindow::showLevel);
    connect(&m_session, &VoiceSession::playerVolumeChanged, this, &VoiceWindow::showMuted);
    // The session may close the window that contains it: WA_DeleteOnClose deletes through
    // deleteLater(), so m_session still exists when this signal returns.
    connect(&m_session, &VoiceSession::unloadRequested, this, &QWidget::close);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_cmdOptions, &QPushButton::clicked, this, &VoiceWindow::optionsRequested);
}

VoiceWindow::~VoiceWindow()
{
    // For a window deleted without having been closed. The session and the open flag are cleaned
    // up as in closeEvent(), but unloaded() is not emitted.
    if (!m_unloaded) {
        m_session.unload();
        WidgetHelpers::unlimitTrackSize();
        m_flags.voiceWindowOpen = false;
    }
}

void VoiceWindow::buildControls()
{
    m_lvVoice = new QTreeWidget(this);
    m_lvVoice->setObjectName(QStringLiteral("lvVoice"));
    m_lvVoice->setColumnCount(3);
    m_lvVoice->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Nummer"), QStringLiteral("Pegel")});
    m_lvVoice->setRootIsDecorated(false);
    m_lvVoice->setIconSize(QSize(16, 16));
    m_lvVoice->header()->setStretchLastSection(false);
    m_lvVoice->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_lvVoice->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_lvVoice->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_lvVoice->header()->resizeSection(2, 52);
    WidgetHelpers::setFullRowSelect(m_lvVoice);
    // Without this policy the list would not emit customContextMenuRequested.
    m_lvVoice->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lvVoice, &QTreeWidget::customContextMenuRequested, this, &VoiceWindow::openRowMenu);

    m_frameControls = new QFrame(this);
    m_frameControls->setObjectName(QStringLiteral("frameControls"));
    auto picture = [this](const QPixmap &pixmap, const char *name) {
        auto *label = new QLabel(m_frameControls);
        label->setObjectName(QLatin1String(name));
        label->setPixmap(pixmap);
        return label;
    };
    auto bar = [this](const char *name) {
        auto *b = new QProgressBar(m_frameControls);
        b->setObjectName(QLatin1String(name));
        b->setRange(0, 100);
        b->setValue(0);
        b->setTextVisible(false);
        return b;
    };
    QLabel *speaker = picture(VoiceIcons::loudspeaker(), "picSpeaker");
    m_pbRecVol = bar("PBRecVol");
    QLabel *mic = picture(VoiceIcons::microphone(), "picMicrophone");
    m_pbPlayVol = bar("pbPlayVol");
    m_cmdCancel = new QPushButton(QStringLiteral("Verlassen"), m_frameControls);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdOptions = new QPushButton(QStringLiteral("Optionen"), m_frameControls);
    m_cmdOptions->setObjectName(QStringLiteral("cmdOptions"));
    // 220 - 2 * 4 = 212 pixels. Each button gets (212 - 4) / 2 = 104, so they run from 4 to 108
    // and from 112 to 216, leaving the same gap at the right edge. These positions are set once,
    // which suffices because load() fixes the width.
    const int inner = DesignWidth - 2 * Gap;
    int y = Gap;
    speaker->setGeometry(Gap, y + 2, 16, 16);
    m_pbRecVol->setGeometry(Gap + 20, y + 3, inner - 20, 14);
    y += BarRow + Gap;
    mic->setGeometry(Gap, y + 2, 16, 16);
    m_pbPlayVol->setGeometry(Gap + 20, y + 3, inner - 20, 14);
    y += BarRow + Gap;
    m_cmdCancel->setGeometry(Gap, y, (inner - Gap) / 2, ButtonHeight);
    m_cmdOptions->setGeometry(Gap + (inner - Gap) / 2 + Gap, y, (inner - Gap) / 2, ButtonHeight);

    // Over the list until admitted.
    m_picContainer = new QFrame(this);
    // A later sibling is stacked above an earlier one, so this must be created after m_lvVoice to
    // cover it.
    m_picContainer->setObjectName(QStringLiteral("picContainer"));
    m_picContainer->setFrameShape(QFrame::StyledPanel);
    m_picContainer->setAutoFillBackground(true);
    auto *connecting = new QLabel(QStringLiteral("Verbinde..."), m_picContainer);
    connecting->setObjectName(QStringLiteral("lblConnecting"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    connecting->setFont(font);
    QPalette blue = connecting->palette();
    blue.setColor(QPalette::WindowText, QColor(51, 94, 168));
    connecting->setPalette(blue);
    auto *picture2 = new QLabel(m_picContainer);
    picture2->setPixmap(VoiceIcons::speaking());
    picture2->setGeometry(12, 14, 16, 16);
    connecting->setGeometry(34, 12, 150, 20);
}

void VoiceWindow::load(const VoiceSession::Setup &setup)
{
    m_session.connectToVoiceHost(setup);
    // Only the height can be dragged: from 200 pixels to the screen's height.
    const int width = this->width();
    const QScreen *screen = this->screen();
    const int screenHeight = screen ? screen->geometry().height() : 4096;
    // The same width in both sizes rules out horizontal dragging. The std::max keeps the upper
    // limit from falling below the lower one on a very low screen.
    WidgetHelpers::limitTrackSize(this, QSize(width, MinimumHeight),
                                  QSize(width, std::max(screenHeight, MinimumHeight)));
    layoutControls();
}

void VoiceWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void VoiceWindow::layoutControls()
{
    // At the design height of 320 the list gets 240 pixels, at the minimum of 200 it gets 120. A
    // window lower than the controls gives an empty list, not a negative height.
    const int listHeight = std::max(0, height() - ControlsHeight);
    m_lvVoice->setGeometry(0, 0, width(), listHeight);
    m_frameControls->setGeometry(0, height() - ControlsHeight, width(), ControlsHeight);
    m_picContainer->setGeometry(8, 30, width() - 16, 44);
}

void VoiceWindow::showRows()
{
    // clear() takes the level bars with it, so m_bars has to be emptied too; otherwise showLevel()
    // would reach widgets that are gone.
    m_lvVoice->clear();
    m_bars.clear();
    QStringList shown;
    for (const VoiceRow &row : m_session.rows()) {
        // openRowMenu() reads the player number back from the text of column 1, so it must stay a
        // plain number.
        auto *item = new QTreeWidgetItem(m_lvVoice, {row.name, QString::number(row.player)});
        item->setIcon(0, row.speaking ? VoiceIcons::speaking() : VoiceIcons::silent());
        auto *bar = new RowLevelBar;
        bar->setObjectName(QStringLiteral("barLevel") + QString::number(row.player));
        // A new bar starts at 0; taking the session's last level keeps it from dropping whenever
        // the rows are rebuilt.
        bar->setLevel(m_session.playerLevel(row.player));
        // The bar is created without a parent; the list takes ownership here.
        m_lvVoice->setItemWidget(item, 2, bar);
        // Must come before showMuted(), which looks the bar up in this map.
        m_bars[row.player] = bar;
        showMuted(row.player);
        // Gives for example "Name(3,spricht)" for a speaking player 3 and "Name(3)" for a silent
        // one.
        shown << row.name + u'(' + QString::number(row.player)
                     + (row.speaking ? QStringLiteral(",spricht)") : QStringLiteral(")"));
    }
    qCInfo(lcVoiceWindow, "Teilnehmer: %s", qPrintable(shown.join(u' ')));
}

void VoiceWindow::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded) {
        // Set first, so that a further close() arriving during unload() does not run this block
        // again.
        m_unloaded = true;
        m_session.unload();
        WidgetHelpers::unlimitTrackSize();
        m_flags.voiceWindowOpen = false;
        qCInfo(lcVoiceWindow, "geschlossen");
        // Emitted last, so listeners already find the session unloaded and voiceWindowOpen false.
        emit unloaded();
    }
    event->accept();
}

void VoiceWindow::inform(const QString &title, const QString &text, std::function<void()> closed)
{
    // Line breaks become " | " to keep the message on one log line.
    qCInfo(lcVoiceWindow, "Meldung: %s",
           qPrintable(QString(text).replace(QLatin1String("\r\n"), QLatin1String(" | "))));
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // inform() returns at once and `closed` runs when the box is dismissed. With this window as
    // context, the callback is dropped if the window goes first.
    connect(box, &QMessageBox::finished, this, [closed] {
        if (closed)
            closed();
    });
    box->show();
}

void VoiceWindow::runAudioSetup(std::function<void(SetupOutcome)> done)
{
    if (m_audioSetup)
        m_audioSetup(this, std::move(done));
    else
        done(SetupOutcome::Cancelled);
}

void VoiceWindow::showLevel(quint32 player, int level)
{
    const auto bar = m_bars.find(player);
    // A level for a player without a row is ignored.
    if (bar != m_bars.end())
        bar->second->setLevel(level);
}

void VoiceWindow::showMuted(quint32 player)
{
    const auto bar = m_bars.find(player);
    if (bar == m_bars.end())
        return;
    const bool own = player == m_session.ownPlayerId();
    // The own row shows whether the microphone is muted, another row whether that player's
    // playback is.
    const bool muted = own ? m_session.isMicrophoneMuted() : m_session.playerVolume(player).muted;
    bar->second->setMuted(muted);
}

void VoiceWindow::openRowMenu(const QPoint &position)
{
    const QTreeWidgetItem *item = m_lvVoice->itemAt(position);
    // A click below the last row opens no menu.
    if (!item)
        return;
    const quint32 player = item->text(1).toUInt();
    VoiceRowMenu *menu = nullptr;
    if (player == m_session.ownPlayerId()) {
        menu = new VoiceRowMenu(m_session.isMicrophoneMuted(), this);
        connect(menu, &VoiceRowMenu::microphoneMuteToggled, this, [this](bool muted) {
            m_session.setMicrophoneMuted(muted);
            qCInfo(lcVoiceWindow, "Mikrofon %s", muted ? "stumm" : "an");
        });
    } else {
        menu = new VoiceRowMenu(item->text(0), m_session.playerVolume(player), this);
        // The number is captured, not the item: showRows() can delete the item while the menu is
        // still open.
        connect(menu, &VoiceRowMenu::volumeChanged, this, [this, player](const PlayerVolume &volume) {
            m_session.setPlayerVolume(player, volume);
            qCInfo(lcVoiceWindow, "Lautstärke %u: %d %%%s", player, volume.percent, volume.muted ? " stumm" : "");
        });
    }
    // Not exec(): the window's events go on while the menu is open.
    menu->popup(m_lvVoice->viewport()->mapToGlobal(position));
}
