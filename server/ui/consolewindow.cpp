// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/consolewindow.h"

#include "server/servercore.h"
#include "server/ui/logview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>

namespace {

// Places and sizes in pixels; children of a page are relative to it.
constexpr QRect TabStripRect(2, 2, 449, 289);
constexpr QRect PageRect(8, 32, 433, 249);
constexpr QRect TableRect(0, 0, 433, 217);
constexpr QRect EventListRect(0, 0, 433, 249);
constexpr QRect ActualizeRect(344, 224, 89, 21);
constexpr QRect RemoveUserRect(216, 224, 105, 21);
constexpr QRect AddUserRect(328, 224, 105, 21);
constexpr QRect LiftBanRect(328, 224, 105, 21);
constexpr QRect EndButtonRect(8, 296, 193, 23);
constexpr QRect ReachableRect(0, 224, 336, 21);
constexpr int StatusBarHeight = 17;

// The caption shrinks in half-point steps until it fits the width less Margin: 97 pixels for a
// button 105 wide. At 6 points it stops, even if the caption is still too wide; a font sized in
// pixels reports -1 points and is left alone.
QPushButton *makeButton(const QString &caption, const QRect &rect, QWidget *parent, const char *name)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(rect);
    // Fixed sizes meet fonts of every width: shrink the caption until it fits.
    constexpr int Margin = 8;
    QFont font = button->font();
    while (QFontMetrics(font).horizontalAdvance(caption) + Margin > rect.width() && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    // A button whose caption fits keeps inheriting the window's font.
    if (font != button->font())
        button->setFont(font);
    return button;
}

Qt::WindowFlags windowFlagsFor(WindowRetreat retreat)
{
    // CustomizeWindowHint drops the default title bar buttons, so those not listed, such as
    // maximise, are absent.
    const Qt::WindowFlags frame =
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Beside a tray icon the window keeps out of the task bar; without one the task
    // bar is the only way back, so it is an ordinary window that minimises.
    if (retreat == WindowRetreat::Hide)
        return Qt::Tool | frame;
    return Qt::Window | frame | Qt::WindowMinimizeButtonHint;
}

} // namespace

ConsoleWindow::ConsoleWindow(ServerCore &core, WindowRetreat retreat, QWidget *parent)
    : QWidget(parent, windowFlagsFor(retreat)), m_core(core), m_tables(core), m_retreat(retreat)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(caption());
    setWindowIcon(programIcon());
    // The server's message boxes and dialogs carry its icon too.
    QApplication::setWindowIcon(windowIcon());
    // The design size is the smallest; larger, the pages grow with the window.
    setMinimumSize(WindowWidth, WindowHeight);
    resize(WindowWidth, WindowHeight);
    // The sizes are made for an 8-point face: with a desktop's larger default the
    // captions of the 105-pixel buttons would be cut.
    QFont smaller = font();
    smaller.setPointSizeF(std::min(smaller.pointSizeF(), 8.0));
    setFont(smaller);
    buildPages();

    connect(&m_core.statistics(), &Statistics::statusTextChanged, this,
            [this](const QString &text) { m_statusBar->showMessage(text); });
    connect(&m_core, &ServerCore::startedUp, this, &ConsoleWindow::onStartedUp);
    connect(&m_core, &ServerCore::endStarted, this, &ConsoleWindow::onEndStarted);
    connect(&m_core, &ServerCore::unreachable, this, &ConsoleWindow::onUnreachable);
}

ConsoleWindow::~ConsoleWindow() = default;

QTableView *ConsoleWindow::makeTable(QAbstractItemModel *model, QWidget *parent, const char *name)
{
    auto *table = new QTableView(parent);
    table->setObjectName(QLatin1String(name));
    table->setGeometry(TableRect);
    table->setModel(model);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows); // full-row selection
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(true);
    table->setWordWrap(false);
    return table;
}

void ConsoleWindow::buildPages()
{
    // The tab strip: the tabs along the top of a framed panel, the pages inside it.
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("tsServer"));
    strip->setGeometry(TabStripRect);
    m_tabs = new QTabBar(strip);
    m_tabs->setObjectName(QStringLiteral("tsServerTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    for (const char *text : {"Session_Info", "Server_Log", "Benutzer verwalten", "Sperren"})
        m_tabs->addTab(QString::fromUtf8(text));
    const int tabHeight = std::min(m_tabs->sizeHint().height(), PageRect.top() - TabStripRect.top() - 2);
    m_tabs->setGeometry(0, 0, TabStripRect.width(), tabHeight);
    m_strip = strip;
    auto *panel = new QFrame(strip);
    panel->setObjectName(QStringLiteral("tsServerPanel"));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    panel->setGeometry(0, tabHeight - 1, TabStripRect.width(), TabStripRect.height() - tabHeight + 1);
    panel->lower();

    for (int i = 0; i < PageCount; ++i) {
        auto *page = new QWidget(this);
        page->setObjectName(QStringLiteral("picFrame%1").arg(i));
        page->setGeometry(PageRect);
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, Qt::white);
        page->setPalette(palette);
        page->setVisible(i == 0);
        m_pages[i] = page;
    }

    m_lvUser = makeTable(&m_tables.sessionTable(), m_pages[0], "lvUser");
    // Beside the button: the port and addresses the clients use, filled at start-up.
    m_lblReachable = new QLabel(m_pages[0]);
    m_lblReachable->setObjectName(QStringLiteral("lblReachable"));
    m_lblReachable->setGeometry(ReachableRect);
    m_lblReachable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *actualize = makeButton(QStringLiteral("Aktualisieren"), ActualizeRect, m_pages[0], "cmdActualize");
    connect(actualize, &QPushButton::clicked, &m_tables, &ConsoleTables::refreshSessionTable);

    // Follows the newest line itself, at the same cost however long the log grows.
    m_lstServerEvents = new LogView(m_pages[1]);
    m_lstServerEvents->setObjectName(QStringLiteral("lstServerEvents"));
    m_lstServerEvents->setGeometry(EventListRect);
    m_lstServerEvents->setModel(&m_core.log());

    m_lvAddRem = makeTable(&m_tables.userList(), m_pages[2], "lvAddRem");
    auto *remove = makeButton(QStringLiteral("Benutzer entfernen"), RemoveUserRect, m_pages[2], "cmdRemUser");
    connect(remove, &QPushButton::clicked, this, &ConsoleWindow::removeSelectedUser);
    auto *add = makeButton(QStringLiteral("Benutzer hinzufügen"), AddUserRect, m_pages[2], "cmdAddUser");
    connect(add, &QPushButton::clicked, &m_core.administration(), &UserAdministration::addUser);

    m_lvBans = makeTable(&m_tables.banTable(), m_pages[3], "lvBans");
    keepBanSelection();
    auto *lift = makeButton(QStringLiteral("Sperre aufheben"), LiftBanRect, m_pages[3], "cmdLiftBan");
    connect(lift, &QPushButton::clicked, this, &ConsoleWindow::liftSelectedBan);

    m_cmdEnd = makeButton(QStringLiteral("Zwatter 9 Server Beenden"), EndButtonRect, this, "cmdEnd");
    connect(m_cmdEnd, &QPushButton::clicked, &m_core, &ServerCore::requestEnd);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setGeometry(0, WindowHeight - StatusBarHeight, WindowWidth, StatusBarHeight);

    connect(m_tabs, &QTabBar::currentChanged, this, &ConsoleWindow::showPage);
}

QIcon ConsoleWindow::programIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Z9"));
    // The painter must let go of the pixmap before it is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

void ConsoleWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_strip)
        return;
    // Everything keeps its design place; what is wider or taller takes the growth:
    // the tab strip and its pages, the tables and the log, the buttons move along.
    const int dx = std::max(0, width() - WindowWidth);
    const int dy = std::max(0, height() - WindowHeight);
    const QSize grow(dx, dy);
    m_strip->setGeometry(QRect(TabStripRect.topLeft(), TabStripRect.size() + grow));
    m_tabs->resize(TabStripRect.width() + dx, m_tabs->height());
    if (auto *panel = m_strip->findChild<QFrame *>(QStringLiteral("tsServerPanel")))
        panel->resize(TabStripRect.width() + dx, TabStripRect.height() - m_tabs->height() + 1 + dy);
    for (QWidget *page : m_pages)
        page->setGeometry(QRect(PageRect.topLeft(), PageRect.size() + grow));
    m_lvUser->setGeometry(QRect(TableRect.topLeft(), TableRect.size() + grow));
    m_lvAddRem->setGeometry(QRect(TableRect.topLeft(), TableRect.size() + grow));
    m_lstServerEvents->setGeometry(QRect(EventListRect.topLeft(), EventListRect.size() + grow));
    for (QPushButton *button : m_pages[0]->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        button->move(ActualizeRect.topLeft() + QPoint(dx, dy));
    if (auto *remove = m_pages[2]->findChild<QPushButton *>(QStringLiteral("cmdRemUser")))
        remove->move(RemoveUserRect.topLeft() + QPoint(dx, dy));
    if (auto *add = m_pages[2]->findChild<QPushButton *>(QStringLiteral("cmdAddUser")))
        add->move(AddUserRect.topLeft() + QPoint(dx, dy));
    m_cmdEnd->move(EndButtonRect.topLeft() + QPoint(0, dy));
    m_statusBar->setGeometry(0, height() - StatusBarHeight, width(), StatusBarHeight);
}

void ConsoleWindow::showPage(int index)
{
    for (int i = 0; i < PageCount; ++i)
        m_pages[i]->setVisible(index == i);
}

void ConsoleWindow::onStartedUp()
{
    m_lblReachable->setText(m_core.reachableText());
    // The tray's end entry is the end button: the same question, the same end.
    m_tray.setMenuEntries(caption(), m_cmdEnd->text());
    connect(&m_tray, &TrayIcon::endRequested, &m_core, &ServerCore::requestEnd, Qt::UniqueConnection);
    m_tray.add(this, programIcon(), trayTooltip());
    if (!m_core.isHeadless()) // no screen to show it on; the log goes to standard output
        show();
}

void ConsoleWindow::onUnreachable(const QString &text)
{
    // Over the pages, which have nothing to show: why, and the commands to go on with.
    auto *notice = new QLabel(text, this);
    notice->setObjectName(QStringLiteral("lblUnreachable"));
    notice->setGeometry(TabStripRect);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setMargin(8);
    notice->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->setAutoFillBackground(true);
    QPalette palette = notice->palette();
    palette.setColor(QPalette::Window, Qt::white);
    notice->setPalette(palette);
    notice->show();
    notice->raise();
    m_statusBar->showMessage(QStringLiteral("Nicht erreichbar: TCP-Port %1").arg(m_core.port()));
    show();
}

QString ConsoleWindow::noticeText() const
{
    const auto *notice = findChild<QLabel *>(QStringLiteral("lblUnreachable"));
    return notice && notice->isVisibleTo(this) ? notice->text() : QString();
}

void ConsoleWindow::onEndStarted()
{
    m_tray.remove();
    hide();
}

void ConsoleWindow::removeSelectedUser()
{
    const QModelIndexList selected = m_lvAddRem->selectionModel()->selectedRows();
    // The view sits on the list without a sorting proxy, so its row is the row in the core's list.
    // With nothing selected removeUser() gets -1.
    m_core.administration().removeUser(selected.isEmpty() ? -1 : selected.first().row());
}

void ConsoleWindow::liftSelectedBan()
{
    const QModelIndexList selected = m_lvBans->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    m_core.bans().lift(m_tables.banTable().cell(selected.first().row(), 0), QStringLiteral("Server"));
}

void ConsoleWindow::keepBanSelection()
{
    TextTableModel *table = &m_tables.banTable();
    connect(table, &QAbstractItemModel::modelAboutToBeReset, this, [this, table] {
        const QModelIndexList selected = m_lvBans->selectionModel()->selectedRows();
        m_selectedBan = selected.isEmpty() ? QString() : table->cell(selected.first().row(), 0);
    });
    connect(table, &QAbstractItemModel::modelReset, this, [this, table] {
        for (int row = 0; row < table->rowCount() && !m_selectedBan.isEmpty(); ++row) {
            if (table->cell(row, 0) == m_selectedBan)
                return m_lvBans->selectRow(row);
        }
    });
}

QString ConsoleWindow::statusText() const
{
    return m_statusBar->currentMessage();
}

void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    if (m_core.isEnding()) {
        event->accept();
        return;
    }
    if (m_core.isUnreachable()) { // a server that serves nobody ends with its window
        event->accept();
        m_core.endServer();
        return;
    }
    // Closing only sends the window away: the end button or a termination signal
    // ends the server.
    event->ignore();
    if (m_retreat == WindowRetreat::Hide)
        hide();
    else
        showMinimized();
}
