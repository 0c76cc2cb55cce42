// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/ui/historywindow.h"

#include "shared/localformats.h"

#include <QAbstractTextDocumentLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Turns the text in the search field into requests to the history index and lists the answers
// beside the index's own state. Typing restarts a timer; its pause, Enter, the button and news
// from the index end in runSearch(), which keeps the number of the request it sends. showResult()
// takes an answer only if it carries that number, and showState() joins the result text with the
// index's state. m_hits and the rows are filled together in the same order, so a row number finds
// the hit to open or the day to delete.
constexpr int LineColumn = 3;
// The HTML has a role of its own, so the column's display text stays the plain line.
constexpr int MarkedRole = Qt::UserRole + 1;
constexpr int TypingPauseMilliseconds = 250;

/// The line as rich text: the marked words bold on yellow.
QString markedHtml(const QString &marked)
{
    // Escaping must come first: a "<" in a message becomes "&lt;", while the tags put in
    // afterwards stay tags. The two marks have to be characters that escaping leaves alone.
    QString html = marked.toHtmlEscaped();
    html.replace(HistoryHit::MarkStart, QStringLiteral("<b style=\"background-color:#ffee80\">"));
    html.replace(HistoryHit::MarkEnd, QStringLiteral("</b>"));
    return html;
}

/// Paints the line column's rich text.
class MarkedLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // With the text cleared the style draws only the background, selection and focus;
        // otherwise the plain line would show underneath the rich one.
        plain.text.clear();
        plain.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        QTextDocument document;
        document.setDefaultFont(option.font);
        document.setDocumentMargin(2);
        document.setHtml(index.data(MarkedRole).toString());
        // The view paints further cells with the same painter, so the shift and the clip must be
        // undone.
        painter->save();
        // Centred in the row, as the other columns' text is.
        const int top = (option.rect.height() - int(document.size().height())) / 2;
        painter->translate(option.rect.topLeft() + QPoint(0, top));
        // The document has no text width and does not wrap; the clip cuts a long line at the
        // column's right edge.
        painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
        QAbstractTextDocumentLayout::PaintContext context;
        // Unmarked text takes its colour from the palette's Text role, which must become the
        // highlight's text colour to be readable in a selected row.
        if (option.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A font height of 16 gives a row of at least 22; the document needs about 16 + 2 * 2 =
        // 20, and paint() leaves 1 pixel above it.
        const QSize plain = QStyledItemDelegate::sizeHint(option, index);
        // The bold marks and the margin need a little more than a plain line.
        return QSize(plain.width(), qMax(plain.height(), option.fontMetrics.height() + 6));
    }
};

} // namespace

HistoryWindow::HistoryWindow(HistoryIndex *index, QWidget *parent)
    : QWidget(parent), m_index(index), m_field(new QLineEdit(this)), m_status(new QLabel(this)),
      m_progress(new QProgressBar(this)), m_notices(new QLabel(this)), m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("frmHistorySearch"));
    setWindowTitle(QStringLiteral("Verlauf durchsuchen"));
    // Closing destroys the window, so whoever keeps a pointer to it needs one that notices, such
    // as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 460);

    m_field->setObjectName(QStringLiteral("txtHistorySearch"));
    m_field->setPlaceholderText(QStringLiteral("Wörter, \"Satz in Anführungszeichen\" oder Anfang*"));
    m_field->setClearButtonEnabled(true);
    auto *searchButton = new QPushButton(QStringLiteral("Suchen"), this);
    searchButton->setObjectName(QStringLiteral("cmdHistorySearch"));
    auto *top = new QHBoxLayout;
    top->addWidget(m_field, 1);
    top->addWidget(searchButton);

    m_status->setObjectName(QStringLiteral("lblHistoryStatus"));
    m_progress->setObjectName(QStringLiteral("prgHistoryIndex"));
    // Thousandths, the unit showState() computes.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(12);
    m_notices->setObjectName(QStringLiteral("lblHistoryNotices"));
    m_notices->setWordWrap(true);
    QPalette warning = m_notices->palette();
    warning.setColor(QPalette::WindowText, QColor(0x9a, 0x40, 0x00));
    m_notices->setPalette(warning);

    m_list->setObjectName(QStringLiteral("lstHistoryResults"));
    m_list->setHeaderLabels(
        {QStringLiteral("Tag"), QStringLiteral("Zeit"), QStringLiteral("Von"), QStringLiteral("Zeile")});
    m_list->setRootIsDecorated(false);
    // The view measures one row and uses its height for the whole list, which spares a sizeHint()
    // call per row.
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    // A view does not own its delegate; the list as parent is what deletes it.
    m_list->setItemDelegateForColumn(LineColumn, new MarkedLineDelegate(m_list));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 90);
    m_list->setColumnWidth(1, 60);
    m_list->setColumnWidth(2, 110);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addWidget(m_notices);
    layout->addWidget(m_list, 1);

    m_typing.setSingleShot(true);
    m_typing.setInterval(TypingPauseMilliseconds);
    connect(&m_typing, &QTimer::timeout, this, &HistoryWindow::runSearch);
    // Each change starts the pause anew: letters typed at 0, 100 and 200 ms lead to one search at
    // 450 ms.
    connect(m_field, &QLineEdit::textChanged, &m_typing, qOverload<>(&QTimer::start));
    connect(m_field, &QLineEdit::returnPressed, this, &HistoryWindow::runSearch);
    connect(searchButton, &QPushButton::clicked, this, &HistoryWindow::runSearch);
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        // The hit is sent with the query that found it, not with the field's text, which may have
        // been edited since.
        const int row = m_list->indexOfTopLevelItem(item);
        if (row >= 0 && row < m_hits.size())
            emit openRequested(m_hits.at(row), m_shownQuery);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &HistoryWindow::showContextMenu);

    connect(m_index, &HistoryIndex::searchFinished, this, &HistoryWindow::showResult);
    connect(m_index, &HistoryIndex::stateChanged, this, &HistoryWindow::showState);
    connect(m_index, &HistoryIndex::progress, this, &HistoryWindow::showState);
    connect(m_index, &HistoryIndex::skippedNoticesChanged, this, &HistoryWindow::showState);
    // What the index learns shows in the open search at once.
    connect(m_index, &HistoryIndex::synced, this, &HistoryWindow::runSearch);
    connect(m_index, &HistoryIndex::linesAdded, this, &HistoryWindow::runSearch);
    // The list is searched again whether or not the deletion worked, so it shows what the index
    // now holds.
    connect(m_index, &HistoryIndex::dayDeleted, this, [this](const QDate &, bool ok, const QString &error) {
        if (!ok) {
            auto *box =
                new QMessageBox(QMessageBox::Warning, QStringLiteral("Verlauf löschen"), error, QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
        runSearch();
    });
    // The index may have reached its state before this window was connected, so the first display
    // is read from it directly.
    showState();
}

void HistoryWindow::searchFor(const QString &text)
{
    // Changing the text starts the pause timer through textChanged; stopping it leaves the direct
    // call as the only search.
    m_field->setText(text);
    m_typing.stop();
    runSearch();
}

QString HistoryWindow::statusText() const
{
    return m_status->text();
}

void HistoryWindow::runSearch()
{
    // Without this, Enter pressed 100 ms after the last letter would be followed 150 ms later by a
    // second search for the same text.
    m_typing.stop();
    const QString text = m_field->text();
    if (text.trimmed().isEmpty()) {
        // Forgetting the request makes showResult() drop an answer still on its way, which would
        // otherwise fill the list just emptied.
        m_request = 0;
        m_shownQuery.clear();
        m_hits.clear();
        m_list->clear();
        m_resultText.clear();
        showState();
        return;
    }
    // The answer comes through searchFinished; until then the previous hits stay in the list.
    m_request = m_index->search(text);
}

void HistoryWindow::showResult(const HistorySearchResult &result)
{
    // If request 7 is followed by request 8 while the user types, an answer to 7 arriving late is
    // ignored and cannot replace the newer hits.
    if (result.request != m_request)
        return;
    m_shownQuery = result.query;
    m_hits = result.hits;
    m_list->clear();
    // The rows are gathered first and added in one call, so the view updates once; the tree then
    // owns them.
    QList<QTreeWidgetItem *> items;
    for (const HistoryHit &hit : std::as_const(m_hits)) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, LocalFormats::date(hit.day));
        item->setText(1, hit.time);
        item->setText(2, hit.sender);
        item->setText(LineColumn, hit.text);
        item->setData(LineColumn, MarkedRole, markedHtml(hit.marked));
        item->setToolTip(LineColumn, hit.text);
        items << item;
    }
    m_list->addTopLevelItems(items);
    // An error wins over the counts. When there are more hits than were delivered, the number
    // names those listed, not the total.
    if (!result.error.isEmpty())
        m_resultText = result.error;
    else if (m_hits.isEmpty())
        m_resultText = QStringLiteral("Keine Treffer.");
    else if (result.more)
        m_resultText = QStringLiteral("Die neuesten %1 Treffer.").arg(m_hits.size());
    else
        m_resultText =
            m_hits.size() == 1 ? QStringLiteral("1 Treffer.") : QStringLiteral("%1 Treffer.").arg(m_hits.size());
    showState();
}

// Rebuilds the whole display from the index and m_resultText without relying on what was shown
// before, so any signal may call it at any time.
void HistoryWindow::showState()
{
    const HistoryIndex::State state = m_index->state();
    QString status;
    switch (state) {
    case HistoryIndex::State::Idle:
    case HistoryIndex::State::Opening:
        status = QStringLiteral("Der Suchindex wird geöffnet …");
        break;
    case HistoryIndex::State::Building: {
        // At least 1, so the division below is defined while no size is known.
        const qint64 total = qMax<qint64>(1, m_index->bytesTotal());
        // Multiplying before dividing keeps the fraction: 300 of 1200 bytes gives 250, shown as 25
        // %. The bounds hold the bar within its range even if more bytes are done than were
        // counted.
        const int permille = int(qBound(qint64(0), m_index->bytesDone() * 1000 / total, qint64(1000)));
        m_progress->setValue(permille);
        status = QStringLiteral("Der Verlauf wird indiziert: %1 % …").arg(permille / 10);
        break;
    }
    case HistoryIndex::State::Ready:
        break;
    case HistoryIndex::State::Unavailable:
        status = m_index->errorString();
        break;
    }
    m_progress->setVisible(state == HistoryIndex::State::Building);
    // Searching stays possible while the index is being built; only an unavailable index locks the
    // field.
    m_field->setEnabled(state != HistoryIndex::State::Unavailable);
    // Both parts can show together, as in "Der Verlauf wird indiziert: 25 % … 3 Treffer."
    if (!m_resultText.isEmpty())
        status = status.isEmpty() ? m_resultText : status + u' ' + m_resultText;
    m_status->setText(status);
    const QStringList notices = m_index->skippedNotices();
    m_notices->setText(notices.join(u'\n'));
    m_notices->setVisible(!notices.isEmpty());
}

void HistoryWindow::showContextMenu(const QPoint &at)
{
    QTreeWidgetItem *item = m_list->itemAt(at);
    // A click below the last row finds no item and gives -1, so no menu opens.
    const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= m_hits.size())
        return;
    // The day is copied now, because a new result may replace m_hits while the menu is open and
    // the row would then mean another hit.
    const QDate day = m_hits.at(row).day;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(QStringLiteral("Verlauf vom %1 löschen …").arg(LocalFormats::date(day)));
    remove->setObjectName(QStringLiteral("mnuDeleteDay"));
    connect(remove, &QAction::triggered, this, [this, day] { askDeleteDay(day); });
    // The position is relative to the viewport, which begins below the header, so it must be
    // mapped from there and not from the list.
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

void HistoryWindow::askDeleteDay(const QDate &day)
{
    QString text = QStringLiteral("Soll der Verlauf vom %1 endgültig gelöscht werden?").arg(LocalFormats::date(day));
    if (day == QDate::currentDate())
        text += QStringLiteral(
            "\n\nDer heutige Verlauf steht noch im Chatfenster und wird beim Beenden wieder gespeichert.");
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Verlauf löschen"), text,
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("msgDeleteDay"));
    // Pressing Enter without choosing must not delete anything.
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the answer is handled here. Closing the box with Escape counts as
    // No.
    connect(box, &QMessageBox::finished, this, [this, box, day](int) {
        // The outcome is reported later by dayDeleted, which the constructor connected.
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes)
            m_index->deleteDay(day);
    });
    box->open();
}
