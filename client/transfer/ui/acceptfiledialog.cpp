// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/ui/acceptfiledialog.h"

#include "client/controls/dialogs.h"
#include "client/controls/widgethelpers.h"
#include "client/core/incomingfolder.h"
#include "client/transfer/ui/fileicon.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// Puts one question about an offered file and turns every way out of the dialog into at most one
// answer. The buttons, the countdown, Escape and the close box end in refuse() or acceptInto(),
// which set m_answered before they emit, so a later path finds the question settled and stays
// silent. withdraw() sets the same flag but emits nothing. The countdown starts with the first
// show, not here, and rests while the folder picker is open. m_folder and m_countdown are declared
// before the widgets because the initialisers of the widgets read them.
AcceptFileDialog::AcceptFileDialog(const AcceptQuestion &question, const QString &filePathOption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowSystemMenuHint),
      m_folder(IncomingFolder::resolve(filePathOption)), m_imgIcon(new QLabel(this)),
      m_lblAsk(new QLabel(question.question, this)), m_cmdNo(new QPushButton(m_countdown.denyCaption(), this)),
      m_cmdAccept(new QPushButton(QStringLiteral("Annehmen"), this)),
      m_cmdSaveAs(new QPushButton(QStringLiteral("Speichern unter..."), this)),
      m_lblFolderProblem(new QLabel(IncomingFolder::problem(m_folder), this))
{
    setWindowTitle(QStringLiteral("Dateitransfer annehmen"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmAcceptFile"));
    m_imgIcon->setObjectName(QStringLiteral("imgIcon"));
    m_lblAsk->setObjectName(QStringLiteral("lblAsk"));
    m_cmdNo->setObjectName(QStringLiteral("cmdNo"));
    // cmdYes1 "Annehmen", cmdYes0 "Speichern unter...".
    m_cmdAccept->setObjectName(QStringLiteral("cmdYes1"));
    m_cmdSaveAs->setObjectName(QStringLiteral("cmdYes0"));
    m_imgIcon->setFixedSize(32, 32);
    m_imgIcon->setPixmap(fileTypeIcon(question.fileName).pixmap(32, 32));
    m_lblAsk->setWordWrap(true);
    m_lblAsk->setMinimumWidth(320);
    // A greyed "Annehmen" says why in one line; "Speichern unter..." still works.
    m_lblFolderProblem->setObjectName(QStringLiteral("lblFolderProblem"));
    // The problem text is itself the test: empty enables the button and hides the line. It is
    // asked once, at construction, so the button does not follow later changes to the folder.
    m_cmdAccept->setEnabled(m_lblFolderProblem->text().isEmpty());
    m_lblFolderProblem->setVisible(!m_cmdAccept->isEnabled());
    // In a QDialog push buttons are auto-default, so Enter could answer the question by accident;
    // without it none reacts to Enter.
    m_cmdNo->setAutoDefault(false);
    m_cmdAccept->setAutoDefault(false);
    m_cmdSaveAs->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(m_imgIcon, 0, Qt::AlignTop);
    top->addWidget(m_lblAsk, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdNo);
    buttons->addStretch();
    buttons->addWidget(m_cmdAccept);
    buttons->addWidget(m_cmdSaveAs);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_lblFolderProblem);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_cmdNo, &QPushButton::clicked, this, &AcceptFileDialog::refuse);
    connect(m_cmdAccept, &QPushButton::clicked, this, [this] { acceptInto(m_folder); });
    connect(m_cmdSaveAs, &QPushButton::clicked, this, &AcceptFileDialog::chooseFolder);
    connect(&m_countdown, &AcceptCountdown::denyCaptionChanged, m_cmdNo, &QPushButton::setText);
    connect(&m_countdown, &AcceptCountdown::expired, this, &AcceptFileDialog::refuse);
}

void AcceptFileDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event can come again, for instance after the window was hidden; a running countdown
    // must not begin anew, nor an answered one start.
    if (m_countdown.isRunning() || m_answered)
        return;
    // Centred on the screen and above every other window, counting from now.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    WidgetHelpers::makeTopmost(this);
    m_countdown.start();
}

void AcceptFileDialog::refuse()
{
    if (m_answered)
        return;
    // Set before close(), because closeEvent() calls refuse() again while the question is still
    // open.
    m_answered = true;
    m_countdown.stop();
    emit refused();
    close();
}

void AcceptFileDialog::acceptInto(const QString &folder)
{
    if (m_answered)
        return;
    // Without the flag, close() would reach closeEvent() unanswered and send refused() right after
    // accepted().
    m_answered = true;
    m_countdown.stop();
    emit accepted(folder);
    close();
}

void AcceptFileDialog::chooseFolder()
{
    if (m_picker || m_answered)
        return;
    // The countdown rests while the user picks, so the question cannot be refused
    // under the open picker; a cancelled picker leaves the question open and the
    // countdown goes on from where it stood.
    m_countdown.stop();
    m_picker = Dialogs::browseForFolder(this, QString(), this, [this](const QString &folder) {
        // A picked folder takes the same path as "Annehmen". An empty one that comes after the
        // question was settled must not wake the countdown again.
        if (!folder.isEmpty())
            acceptInto(folder);
        else if (!m_answered)
            m_countdown.start();
    });
}

void AcceptFileDialog::withdraw()
{
    // Marking the question answered keeps closeEvent() from sending a refusal for an offer that no
    // longer exists.
    m_answered = true;
    m_countdown.stop();
    close();
}

void AcceptFileDialog::reject()
{
    // Escape and the system menu's close count as "Ablehnen" too.
    refuse();
}

void AcceptFileDialog::closeEvent(QCloseEvent *event)
{
    // refuse() calls close() from inside this close; Qt returns early from the nested call because
    // the widget is already closing.
    if (!m_answered)
        refuse();
    if (m_picker)
        m_picker->close();
    // Not passed to QDialog::closeEvent(), which calls reject() and ignores the event if the
    // dialog is still visible. Here reject() does nothing once answered, so the window would stay
    // open.
    event->accept();
}
