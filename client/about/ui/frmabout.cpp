// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/about/ui/frmabout.h"

#include "client/about/credits.h"
#include "client/about/creditsscroller.h"
#include "client/controls/readablecolours.h"
#include "client/controls/widgethelpers.h"
#include "client/core/messageprompt.h"
#include "platform/richtext/rtfreader.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

// Shows the checked credits in a text view that a timer object scrolls. open() is the way in, as
// the constructor is private: it tests the file first and builds a box only for an accepted one.
// The constructor loads the text, locks the view and connects the scroller, whose row signal moves
// the hidden scroll bar and whose last signal closes the window. The rich-text lock is shared by
// the program, so the box gives it up only while it still holds it.
FrmAbout *FrmAbout::open(const QString &dataFolder, MessagePrompt &prompt)
{
    const QString path = Credits::creditsPath(dataFolder);
    if (!Credits::isAcceptable(path)) {
        prompt.tell(Credits::refusalText(), MessagePrompt::Icon::None);
        return nullptr;
    }
    auto *box = new FrmAbout(path);
    box->show();
    return box;
}

FrmAbout::FrmAbout(const QString &creditsPath)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_rtbCredits(new QTextEdit(this)), m_scroller(new CreditsScroller(this))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Zwatter 9 - About"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    ReadableColours::setLightPage(this, Qt::white);
    setFixedSize(CreditsSize);

    m_rtbCredits->setObjectName(QStringLiteral("rtbCredits"));
    m_rtbCredits->setGeometry(QRect(QPoint(0, 0), CreditsSize));
    m_rtbCredits->setFrameShape(QFrame::NoFrame);
    m_rtbCredits->setReadOnly(true);
    m_rtbCredits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rtbCredits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFile file(creditsPath);
    if (file.open(QIODevice::ReadOnly)) {
        QTextCursor cursor(m_rtbCredits->document());
        const QByteArray rtf = file.readAll();
        RtfReader::insert(cursor, QByteArrayView(rtf));
    }
    // The box's own caret moved along with the insertion; the credits start at the top.
    m_rtbCredits->moveCursor(QTextCursor::Start);
    WidgetHelpers::lockRichText(m_rtbCredits);

    // Without a primary screen the position is left as it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(0, 0), CreditsSize);
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    WidgetHelpers::makeTopmost(this);

    // The scroller's timer is already running, but its ticks need the event loop, so no row is
    // lost before these connections stand.
    connect(m_scroller, &CreditsScroller::scrollRequested, this, &FrmAbout::scrollTo);
    connect(m_scroller, &CreditsScroller::finished, this, &QWidget::close);
}

FrmAbout::~FrmAbout()
{
    // Covers a box that is deleted without being closed: the lock must not outlive the view. After
    // a normal close the test already fails.
    if (WidgetHelpers::lockedRichText() == m_rtbCredits)
        WidgetHelpers::unlockRichText();
}

void FrmAbout::scrollTo(int row)
{
    // The scroll bar holds the value within its range, so rows past the end of the text leave the
    // view at its end.
    m_rtbCredits->verticalScrollBar()->setValue(row);
}

void FrmAbout::closeEvent(QCloseEvent *event)
{
    // Closing at any time ends the scrolling.
    m_scroller->stop();
    if (WidgetHelpers::lockedRichText() == m_rtbCredits)
        WidgetHelpers::unlockRichText();
    event->accept();
}
