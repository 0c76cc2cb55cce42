// SPDX-License-Identifier: GPL-3.0-or-later
// Alt+letter marks on fixed captions: one letter per entry, none twice in a menu,
// the words unchanged, marks already there kept.
#include "client/controls/mnemonics.h"

#include <QMenu>
#include <QMenuBar>
#include <QtTest>

// Mnemonics::assign rewrites the captions in place, so both tests build a real menu, call it once
// and read the action texts back.
class tst_Mnemonics : public QObject
{
    Q_OBJECT
private slots:
    void marks_data();
    void marks();
    void submenusToo();
};

void tst_Mnemonics::marks_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("marked");
    // S goes to the first entry, so the second falls back to the start of its next word, ä. The
    // trailing space in the first caption must survive.
    QTest::newRow("word starts first") << QStringList{"Schriftart ändern ", "Schriftfarbe ändern", "Nachricht senden"}
                                       << QStringList{"&Schriftart ändern ", "Schriftfarbe &ändern",
                                                      "&Nachricht senden"};
    // The first takes A, the second its free b, and the third has no letter left and stays
    // unmarked.
    QTest::newRow("then any free letter") << QStringList{"Ab", "Ab", "Ab"} << QStringList{"&Ab", "A&b", "Ab"};
    QTest::newRow("no letter") << QStringList{"?", "Hilfe"} << QStringList{"?", "&Hilfe"};
    // The existing mark holds A, whatever its case, so "Andere" moves on to n.
    QTest::newRow("a mark already there is kept and taken")
        << QStringList{"Zw&atter", "Andere"} << QStringList{"Zw&atter", "A&ndere"};
}

void tst_Mnemonics::marks()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, marked);
    QMenu menu;
    for (const QString &caption : captions)
        menu.addAction(caption);
    // A separator is an action too; it stands in the menu during the assignment and is left out of
    // the comparison.
    menu.addSeparator();
    Mnemonics::assign(&menu);
    QStringList texts;
    for (QAction *action : menu.actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts, marked);
}

// One call on the menu bar must mark the bar's own entries and also go down into the menus hanging
// from them.
void tst_Mnemonics::submenusToo()
{
    QMenuBar bar;
    QMenu *first = bar.addMenu(QStringLiteral("Zwatter"));
    first->addAction(QStringLiteral("Ausloggen"));
    bar.addMenu(QStringLiteral("Optionen"))->addAction(QStringLiteral("Messenger Optionen"));
    Mnemonics::assign(&bar);
    QCOMPARE(bar.actions().at(0)->text(), QStringLiteral("&Zwatter"));
    QCOMPARE(bar.actions().at(1)->text(), QStringLiteral("&Optionen"));
    QCOMPARE(first->actions().first()->text(), QStringLiteral("&Ausloggen"));
}

// QMenu and QMenuBar are widgets and need the QApplication that this main creates.
QTEST_MAIN(tst_Mnemonics)
#include "tst_mnemonics.moc"
