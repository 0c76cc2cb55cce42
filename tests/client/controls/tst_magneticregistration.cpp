// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/magneticwindows.h"

#include <QTest>
#include <QWidget>

#include <memory>

// Registration of real widgets on the offscreen platform, where a program places its
// windows itself: which widgets count as windows, and what happens to a registered
// window that is deleted without being unregistered.
class tst_MagneticRegistration : public QObject
{
    Q_OBJECT
private slots:
    void onlyTopLevelWindows();
    void deletedParentLetsGo();
    void deletedWindowIsForgotten();

private:
    static void showAt(QWidget &window, const QRect &frame)
    {
        window.setGeometry(frame);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

void tst_MagneticRegistration::onlyTopLevelWindows()
{
    MagneticWindows magnetic;
    QWidget main;
    auto *child = new QWidget(&main);
    QWidget other;

    QVERIFY(!magnetic.addWindow(nullptr));
    QVERIFY(!magnetic.addWindow(child));
    QVERIFY(!magnetic.addWindow(&other, child));
    QVERIFY(magnetic.addWindow(&main));
    QVERIFY(!magnetic.addWindow(&main));
    QVERIFY(!magnetic.removeWindow(&other));
    QVERIFY(magnetic.removeWindow(&main));
    QVERIFY(!magnetic.removeWindow(&main));
}

void tst_MagneticRegistration::deletedParentLetsGo()
{
    MagneticWindows magnetic;
    auto main = std::make_unique<QWidget>();
    QWidget voice;
    showAt(*main, QRect(100, 100, 400, 300));
    showAt(voice, QRect(500, 100, 200, 300));
    QVERIFY(magnetic.addWindow(main.get()));
    QVERIFY(magnetic.addWindow(&voice, main.get()));
    QVERIFY(magnetic.isGlued(&voice));

    main.reset();
    QVERIFY(!magnetic.isGlued(&voice));
    QVERIFY(!magnetic.addWindow(&voice)); // still registered, now without a parent
}

void tst_MagneticRegistration::deletedWindowIsForgotten()
{
    MagneticWindows magnetic;
    QWidget main;
    auto voice = std::make_unique<QWidget>();
    showAt(main, QRect(100, 100, 400, 300));
    showAt(*voice, QRect(500, 100, 200, 300));
    QVERIFY(magnetic.addWindow(&main));
    QVERIFY(magnetic.addWindow(voice.get(), &main));

    // Moving the parent after the glued window is gone touches nothing that is gone.
    voice.reset();
    main.move(150, 130);
    QTRY_VERIFY(magnetic.isDragging());
    QTRY_VERIFY(!magnetic.isDragging());
    QCOMPARE(main.frameGeometry().topLeft(), QPoint(150, 130));
}

QTEST_MAIN(tst_MagneticRegistration)
#include "tst_magneticregistration.moc"
