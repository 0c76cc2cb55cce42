// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/historyindex.h"
#include "client/smilies/smilietable.h"
#include "tests/client/history/historydays.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The index on real files: a history folder of generated days and the index file in
// a temporary cache folder, read and searched on the index's own thread.
class tst_HistoryIndex : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void findsAcrossDaysNewestFirst();
    void queryForms_data();
    void queryForms();
    void skipsBrokenFilesWithNotice();
    void rebuiltWhenDeletedOrCorrupt_data();
    void rebuiltWhenDeletedOrCorrupt();
    void unfinishedFirstBuildMadeAnew();
    void followsChangedAddedAndRemovedFiles();
    void liveLinesFoundUntilTheNextStart();
    void deletesDay();
    void fullTextSearchAvailable();

private:
    std::unique_ptr<HistoryIndex> startIndex();
    HistorySearchResult search(HistoryIndex &index, const QString &text);
    QStringList found(HistoryIndex &index, const QString &text);

    // Owns the folder on disk: destroying or replacing the object removes the folder with
    // everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_history;
    QString m_indexPath;
    EmoticonCodes m_codes;
};

// QtTest calls this before each test function and each data row, so every run starts from the same
// three days and no index file. The expected rows depend on these texts: each day holds one
// spelling of Müller, "Kuchen" occurs only on the 22nd, and "guten" and "Morgen" stand in opposite
// order on the 21st and the 23rd.
void tst_HistoryIndex::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_history = m_dir->filePath(QStringLiteral("history"));
    // Only the history folder is created below; the cache folder is left out, so the index has to
    // start without it.
    m_indexPath = m_dir->filePath(QStringLiteral("cache/index.sqlite"));
    QVERIFY(QDir().mkpath(m_history));
    const QTime evening(21, 30);
    // Three days under three date formats, written on their day.
    QVERIFY(HistoryDays::writeDay(m_history, QStringLiteral("21.12.2026"),
                                  {{QStringLiteral("Anna"), QStringLiteral("Treffen wir uns bei Müller?")},
                                   {QStringLiteral("Bernd"), QStringLiteral("guten Morgen zusammen")}},
                                  QDateTime(QDate(2026, 12, 21), evening)));
    // The second message has no sender, so writeDay() stores it as a notice.
    QVERIFY(HistoryDays::writeDay(m_history, QStringLiteral("12.22.2026"),
                                  {{QStringLiteral("Carla"), QStringLiteral("Bei MULLER gibt es Kuchen")},
                                   {QString(), QStringLiteral("Bernd hat Carla gekicked!")}},
                                  QDateTime(QDate(2026, 12, 22), evening)));
    QVERIFY(HistoryDays::writeDay(m_history, QStringLiteral("2026-12-23"),
                                  {{QStringLiteral("Dora"), QStringLiteral("muller ist zu")},
                                   {QStringLiteral("Dora"), QStringLiteral("Morgen guten Appetit")}},
                                  QDateTime(QDate(2026, 12, 23), evening)));
}

// Starts an index on the test's folders and hands it over once it has synced. The caller owns it;
// tests that touch the index file afterwards keep it in an inner block, so that it is destroyed
// first. A timeout only warns, and the checks that follow run on whatever the index has by then.
std::unique_ptr<HistoryIndex> tst_HistoryIndex::startIndex()
{
    auto index = std::make_unique<HistoryIndex>(m_history, m_indexPath, m_codes);
    // Connected before start(), because a spy records nothing that was sent before it existed.
    QSignalSpy synced(index.get(), &HistoryIndex::synced);
    index->start();
    if (!synced.wait(20000))
        qWarning("the index did not sync");
    return index;
}

// Turns the asynchronous search into a blocking call: sends the request, then waits for the answer
// that carries the same request number. If up to 50 waits of 200 ms, ten seconds in all, bring
// none, a default result is returned.
HistorySearchResult tst_HistoryIndex::search(HistoryIndex &index, const QString &text)
{
    QSignalSpy finished(&index, &HistoryIndex::searchFinished);
    const quint64 request = index.search(text);
    for (int i = 0; i < 50; ++i) {
        // All recorded answers are looked through before waiting, so one that is already there is
        // not waited for. Answers to other requests are passed over.
        for (const QList<QVariant> &args : std::as_const(finished)) {
            const auto result = args.first().value<HistorySearchResult>();
            if (result.request == request)
                return result;
        }
        finished.wait(200);
    }
    return HistorySearchResult{};
}

// Gives each hit as "day sender text" in the order the index returned it. The error and the flags
// of the result are dropped; a test that needs them calls search() itself. A notice has an empty
// sender and so shows two spaces after the day.
QStringList tst_HistoryIndex::found(HistoryIndex &index, const QString &text)
{
    QStringList rows;
    // The loop's reference to the hits keeps the whole temporary result alive until the loop ends.
    for (const HistoryHit &hit : search(index, text).hits)
        rows << hit.day.toString(Qt::ISODate) + u' ' + hit.sender + u' ' + hit.text;
    return rows;
}

// One query with an umlaut in lower case has to find "muller", "MULLER" and "Müller", so neither
// case nor accent may count.
void tst_HistoryIndex::findsAcrossDaysNewestFirst()
{
    auto index = startIndex();
    QCOMPARE(index->state(), HistoryIndex::State::Ready);
    const HistorySearchResult result = search(*index, QStringLiteral("müller"));
    QVERIFY(result.error.isEmpty());
    QStringList rows;
    for (const HistoryHit &hit : result.hits)
        rows << hit.day.toString(Qt::ISODate) + u' ' + hit.fileName + u' ' + hit.sender + u' ' + hit.marked;
    // \x01 and \x02 enclose the matched word, without the question mark after it. A hex escape
    // swallows every hex digit that follows, so a marked word beginning with a to f would need a
    // split literal here.
    QCOMPARE(rows, (QStringList{QStringLiteral("2026-12-23 2026-12-23.rtf Dora \x01muller\x02 ist zu"),
                                QStringLiteral("2026-12-22 12.22.2026.rtf Carla Bei \x01MULLER\x02 gibt es Kuchen"),
                                QStringLiteral("2026-12-21 21.12.2026.rtf Anna Treffen wir uns bei \x01Müller\x02?")}));
    QVERIFY(!result.more);
    QVERIFY(!result.partial);
    // The index file is the owner's only.
    QCOMPARE(QFile(m_indexPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void tst_HistoryIndex::queryForms_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");
    // Both words must occur, but in any order and case. The newer day comes first.
    QTest::newRow("two words anywhere") << QStringLiteral("morgen guten")
                                        << QStringList{QStringLiteral("2026-12-23 Dora Morgen guten Appetit"),
                                                       QStringLiteral("2026-12-21 Bernd guten Morgen zusammen")};
    // The 23rd has "Morgen guten", the wrong order, and drops out.
    QTest::newRow("phrase in order") << QStringLiteral("\"guten Morgen\"")
                                     << QStringList{QStringLiteral("2026-12-21 Bernd guten Morgen zusammen")};
    QTest::newRow("prefix") << QStringLiteral("Kuch*")
                            << QStringList{QStringLiteral("2026-12-22 Carla Bei MULLER gibt es Kuchen")};
    QTest::newRow("prefix with accent") << QStringLiteral("Mül*")
                                        << QStringList{QStringLiteral("2026-12-23 Dora muller ist zu"),
                                                       QStringLiteral("2026-12-22 Carla Bei MULLER gibt es Kuchen"),
                                                       QStringLiteral("2026-12-21 Anna Treffen wir uns bei Müller?")};
    QTest::newRow("notice") << QStringLiteral("gekicked")
                            << QStringList{QStringLiteral("2026-12-22  Bernd hat Carla gekicked!")};
    // As an operator, OR would find the 22nd and the 23rd. Taken as a word it must occur in the
    // line too, and no line has all three.
    QTest::newRow("operator typed as a word") << QStringLiteral("Kuchen OR Appetit") << QStringList{};
    // Dora wrote both lines of the 23rd, but her name is in neither text.
    QTest::newRow("sender is not text") << QStringLiteral("Dora") << QStringList{};
    // Without a letter or digit there is nothing to look up; the test expects no rows and also no
    // error.
    QTest::newRow("nothing to search") << QStringLiteral(":-)") << QStringList{};
}

void tst_HistoryIndex::queryForms()
{
    QFETCH(QString, query);
    QFETCH(QStringList, rows);
    auto index = startIndex();
    const HistorySearchResult result = search(*index, query);
    // Checked before the rows, because found() drops the error and a failed query could pass for
    // one without hits.
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(found(*index, query), rows);
}

// Two bad files, each for its own reason: one has a date in its name but is no RTF, the other is
// RTF but has no date.
void tst_HistoryIndex::skipsBrokenFilesWithNotice()
{
    QFile broken(m_history + QStringLiteral("/24.12.2026.rtf"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG nicht lesbar Kuchen");
    broken.close();
    QFile undated(m_history + QStringLiteral("/Notizen.rtf"));
    QVERIFY(undated.open(QIODevice::WriteOnly));
    undated.write("{\\rtf1 Kuchen}");
    undated.close();
    auto index = startIndex();
    // The comparison includes the order: the undated file is reported first although it was
    // created second.
    QCOMPARE(
        index->skippedNotices(),
        (QStringList{QStringLiteral("Die Datei \"Notizen.rtf\" trägt kein Datum im Namen und wurde übersprungen."),
                     QStringLiteral("Die Verlaufsdatei \"24.12.2026.rtf\" ist beschädigt und wurde übersprungen.")}));
    // Both bad files contain "Kuchen" as well, so a single hit shows that neither got into the
    // index.
    QCOMPARE(found(*index, QStringLiteral("Kuchen")),
             QStringList{QStringLiteral("2026-12-22 Carla Bei MULLER gibt es Kuchen")});
}

// The value selects the damage: empty removes the index file, "cut" shortens it, and other bytes
// replace its content.
void tst_HistoryIndex::rebuiltWhenDeletedOrCorrupt_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::newRow("deleted") << QByteArray();
    QTest::newRow("garbage") << QByteArray("das ist keine Datenbank, sondern Müll").repeated(200);
    QTest::newRow("cut short") << QByteArray("cut");
}

void tst_HistoryIndex::rebuiltWhenDeletedOrCorrupt()
{
    QFETCH(QByteArray, damage);
    {
        // The block ends the index before its file is damaged; the search proves that the file had
        // been filled.
        auto index = startIndex();
        QCOMPARE(found(*index, QStringLiteral("Kuchen")).size(), 1);
    }
    QVERIFY(QFile::exists(m_indexPath));
    QFile file(m_indexPath);
    if (damage.isEmpty()) {
        QVERIFY(file.remove());
    } else if (damage == "cut") {
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The beginning with SQLite's header stays, while later pages are missing.
        QVERIFY(file.resize(file.size() / 3));
        file.close();
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage);
        file.close();
    }
    // SQLite's side files go too, since a leftover log could bring pages back into the damaged
    // file. They may not exist after a normal close, so the result is not checked.
    QFile::remove(m_indexPath + QStringLiteral("-wal"));
    QFile::remove(m_indexPath + QStringLiteral("-shm"));
    auto index = startIndex();
    QCOMPARE(index->state(), HistoryIndex::State::Ready);
    QCOMPARE(found(*index, QStringLiteral("Kuchen")),
             QStringList{QStringLiteral("2026-12-22 Carla Bei MULLER gibt es Kuchen")});
    QCOMPARE(found(*index, QStringLiteral("muller")).size(), 3);
}

void tst_HistoryIndex::unfinishedFirstBuildMadeAnew()
{
    {
        auto index = startIndex();
        QCOMPARE(found(*index, QStringLiteral("Kuchen")).size(), 1);
    }
    // Opens the index as another program would and runs the statements.
    const auto onIndex = [this](const QStringList &statements, QString *answer = nullptr) {
        // A connection name of its own keeps this access apart from other connections in the
        // process.
        const QString connection = QStringLiteral("tst-index");
        bool ok = true;
        {
            // The database handle and the queries must be gone before removeDatabase(), or Qt
            // warns that the connection is still in use; hence the inner block.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(m_indexPath);
            ok = db.open();
            for (const QString &statement : statements) {
                QSqlQuery query(db);
                // After the first failure the remaining statements are not run, and the failure is
                // what the caller gets.
                ok = ok && query.exec(statement);
                if (ok && answer && query.next())
                    *answer = query.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return ok;
    };
    // A finished build leaves no mark and its journal back in the log.
    QString answer;
    // count(*) yields a row even when nothing matches, so the answer is "0" and not left unset.
    QVERIFY(onIndex({QStringLiteral("SELECT count(*) FROM meta WHERE key = 'building'")}, &answer));
    QCOMPARE(answer, QStringLiteral("0"));
    QVERIFY(onIndex({QStringLiteral("PRAGMA journal_mode")}, &answer));
    QCOMPARE(answer, QStringLiteral("wal"));

    // Carla's line lost, as if the build had stopped before writing it: without the
    // mark the index is taken as it is ...
    const QStringList loseLine{QStringLiteral("DELETE FROM lines WHERE lines MATCH 'Kuchen'")};
    QVERIFY(onIndex(loseLine));
    {
        auto index = startIndex();
        QCOMPARE(found(*index, QStringLiteral("Kuchen")), QStringList());
    }
    // ... with the mark of an unfinished first build it is made anew.
    QVERIFY(onIndex({QStringLiteral("INSERT INTO meta(key, value) VALUES('building', '1')")}));
    auto index = startIndex();
    QCOMPARE(index->state(), HistoryIndex::State::Ready);
    QCOMPARE(found(*index, QStringLiteral("Kuchen")),
             QStringList{QStringLiteral("2026-12-22 Carla Bei MULLER gibt es Kuchen")});
    // Three and not six: the new build must not add to the lines of the old one.
    QCOMPARE(found(*index, QStringLiteral("muller")).size(), 3);
}

// Covers changes made between two runs, then one made while the index is running.
void tst_HistoryIndex::followsChangedAddedAndRemovedFiles()
{
    {
        auto index = startIndex();
        QCOMPARE(found(*index, QStringLiteral("Kuchen")).size(), 1);
    }
    // Changed while the program was not running: newer than the index.
    QVERIFY(HistoryDays::writeDay(m_history, QStringLiteral("12.22.2026"),
                                  {{QStringLiteral("Carla"), QStringLiteral("Torte statt Kuchen")}},
                                  QDateTime(QDate(2026, 12, 22), QTime(23, 0))));
    // "Appetit" occurred only in this file, so its lines must vanish with it.
    QVERIFY(QFile::remove(m_history + QStringLiteral("/2026-12-23.rtf")));
    auto index = startIndex();
    // The day's old line also had "Kuchen"; one hit means the new content replaced it.
    QCOMPARE(found(*index, QStringLiteral("Kuchen")),
             QStringList{QStringLiteral("2026-12-22 Carla Torte statt Kuchen")});
    QCOMPARE(found(*index, QStringLiteral("Appetit")), QStringList{});

    // A day added while it runs is found without a restart.
    QSignalSpy synced(index.get(), &HistoryIndex::synced);
    QVERIFY(HistoryDays::writeDay(m_history, QStringLiteral("27.12.2026"),
                                  {{QStringLiteral("Emil"), QStringLiteral("Kuchenreste gibt es noch")}},
                                  QDateTime(QDate(2026, 12, 27), QTime(20, 0))));
    // The macro repeats the search until it finds both "Kuchen" and "Kuchenreste", for at most ten
    // seconds, and keeps events running in between.
    QTRY_COMPARE_WITH_TIMEOUT(found(*index, QStringLiteral("Kuchen*")).size(), 2, 10000);
}

void tst_HistoryIndex::liveLinesFoundUntilTheNextStart()
{
    {
        auto index = startIndex();
        QSignalSpy added(index.get(), &HistoryIndex::linesAdded);
        index->addLines(QDate(2026, 12, 24),
                        {HistoryLine{7, QStringLiteral("Emil"), QString(), QStringLiteral("Frohe Weihnachten")}});
        // Adding is asynchronous too, so the search waits for the signal.
        QVERIFY(added.wait(5000));
        const HistorySearchResult result = search(*index, QStringLiteral("weihnachten"));
        QCOMPARE(result.hits.size(), 1);
        // An empty file name marks a line that comes from no file; the block number 7 comes back
        // as it was given.
        QCOMPARE(result.hits.first().fileName, QString());
        QCOMPARE(result.hits.first().block, 7);
        QCOMPARE(result.hits.first().day, QDate(2026, 12, 24));
        QCOMPARE(result.hits.first().sender, QStringLiteral("Emil"));
    }
    // No file holds them: they are gone with the next start.
    auto index = startIndex();
    QCOMPARE(found(*index, QStringLiteral("weihnachten")), QStringList{});
}

// The day is named by its date alone, so the index must know that 22 December is kept in
// 12.22.2026.rtf.
void tst_HistoryIndex::deletesDay()
{
    auto index = startIndex();
    QSignalSpy deleted(index.get(), &HistoryIndex::dayDeleted);
    index->deleteDay(QDate(2026, 12, 22));
    QVERIFY(deleted.wait(5000));
    // The signal's second argument has to be true; the checks below confirm the deletion on disk
    // and in the search.
    QCOMPARE(deleted.first().at(1).toBool(), true);
    QVERIFY(!QFile::exists(m_history + QStringLiteral("/12.22.2026.rtf")));
    QVERIFY(QFile::exists(m_history + QStringLiteral("/21.12.2026.rtf")));
    // Of the three days with this word, the 21st and the 23rd remain.
    QCOMPARE(found(*index, QStringLiteral("muller")).size(), 2);
    QCOMPARE(found(*index, QStringLiteral("Kuchen")), QStringList{});
}

// The check is static and needs no running index, although init() fills the folder before it as
// well.
void tst_HistoryIndex::fullTextSearchAvailable()
{
    QCOMPARE(HistoryIndex::checkFullTextSearch(), QString());
}

// Needs the full application object: the day files are made with QTextDocument, and the waits
// depend on an event loop.
QTEST_MAIN(tst_HistoryIndex)
#include "tst_historyindex.moc"
