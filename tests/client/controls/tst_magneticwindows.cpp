// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/magneticwindows.h"
#include "tests/support/windowmanager.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>

// Real windows under a real window manager (IceWM on the test's own Xvfb): the
// window manager runs every drag, as on a desktop; xdotool holds the mouse.
// With ZW_MAGNETIC_SCREENSHOTS=<folder> the test saves the screen before and after
// the main window's move.

namespace {

class TestWindow : public QWidget
{
public:
    TestWindow(const QString &caption, const QColor &colour, const QSize &size)
    {
        setWindowTitle(caption);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(caption, this), 0, Qt::AlignCenter);
        resize(size);
    }
};

// Where the window system has the window's frame. The widget's own geometry already
// says where the program asked it to go; this is where it went.
QRect onScreen(const QWidget &window)
{
    return window.windowHandle()->frameGeometry();
}

QPoint frameRight(const QWidget &window)
{
    const QRect frame = onScreen(window);
    return QPoint(frame.x() + frame.width(), frame.y());
}

}

class tst_MagneticWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void gluedWindowFollowsAndLetsGo();
    void droppedNearSnapsAndGlues();
    void mouseReleaseEndsTheDrag();
    void resizeSnapsTheDraggedEdge();

private:
    /// Runs xdotool (the mouse and keyboard) while the event loop goes on.
    bool mouse(const QStringList &arguments);
    /// Presses the left button at `from`, moves by `delta` in steps, releases; false
    /// if the window did not follow a step, or `duringDrag` did not come true after one.
    bool drag(const QWidget &window, const QPoint &from, const QPoint &delta,
              const std::function<bool()> &duringDrag = {});
    /// Drags the window by its title bar; the window manager moves it.
    bool dragTitleBar(const QWidget &window, const QPoint &delta, const std::function<bool()> &duringDrag = {});
    /// Puts the window's frame at `topLeft` and waits until it is there.
    bool placeFrame(QWidget &window, const QPoint &topLeft);
    bool showFramed(QWidget &window);
    void screenshot(const QString &name);

    TestWindowManager m_windowManager;
    std::unique_ptr<TestWindow> m_main;
    std::unique_ptr<TestWindow> m_voice;
    std::unique_ptr<MagneticWindows> m_magnetic;
};

void tst_MagneticWindows::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(MagneticWindows::canPlaceWindows());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is needed to hold the mouse (scripts/install-deps.sh installs it)");
    QVERIFY(m_windowManager.start());
}

void tst_MagneticWindows::init()
{
    m_main = std::make_unique<TestWindow>(QStringLiteral("Hauptfenster"), QColor(200, 220, 255), QSize(400, 300));
    m_voice = std::make_unique<TestWindow>(QStringLiteral("Sprachfenster"), QColor(255, 230, 180), QSize(300, 300));
    // Apart at first, so neither ever lay over the other (the screenshots stay clean).
    m_main->move(200, 200);
    m_voice->move(850, 600);
    QVERIFY(showFramed(*m_main));
    QVERIFY(showFramed(*m_voice));
    QVERIFY(placeFrame(*m_main, QPoint(200, 200)));
    m_magnetic = std::make_unique<MagneticWindows>();
}

void tst_MagneticWindows::cleanup()
{
    m_magnetic.reset();
    m_voice.reset();
    m_main.reset();
}

bool tst_MagneticWindows::mouse(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // The event loop keeps running meanwhile: the moves are seen while they happen.
    const bool done = QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000);
    if (!done || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning() << "xdotool" << arguments << tool.readAllStandardError();
        tool.kill();
        tool.waitForFinished(1000);
        return false;
    }
    return true;
}

bool tst_MagneticWindows::drag(const QWidget &window, const QPoint &from, const QPoint &delta,
                               const std::function<bool()> &duringDrag)
{
    auto at = [](const QPoint &p) {
        return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
    };
    if (!mouse(at(from) << QStringLiteral("mousedown") << QStringLiteral("1")))
        return false;
    // A hand moves in steps and follows what it sees: after the first step, which
    // starts the window manager's drag, each one waits until the window has followed.
    constexpr int Steps = 4;
    bool followed = mouse(at(from + delta / Steps));
    for (int i = 2; i <= Steps && followed; ++i) {
        const QRect before = onScreen(window);
        followed = mouse(at(from + delta * i / Steps))
                   && QTest::qWaitFor([&] { return onScreen(window) != before; }, 5000)
                   && (!duringDrag || QTest::qWaitFor(duringDrag, 5000));
    }
    return mouse({QStringLiteral("mouseup"), QStringLiteral("1")}) && followed;
}

bool tst_MagneticWindows::dragTitleBar(const QWidget &window, const QPoint &delta,
                                       const std::function<bool()> &duringDrag)
{
    const QRect frame = onScreen(window);
    const QPoint title(frame.center().x(), (frame.top() + window.geometry().top()) / 2);
    return drag(window, title, delta, duringDrag);
}

bool tst_MagneticWindows::placeFrame(QWidget &window, const QPoint &topLeft)
{
    window.move(topLeft);
    return QTest::qWaitFor([&] { return onScreen(window).topLeft() == topLeft; }, 5000);
}

bool tst_MagneticWindows::showFramed(QWidget &window)
{
    window.show();
    // The frame is there once the window manager has taken the window in.
    return QTest::qWaitForWindowExposed(&window)
           && QTest::qWaitFor([&] { return !window.windowHandle()->frameMargins().isNull(); }, 5000);
}

void tst_MagneticWindows::screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("ZW_MAGNETIC_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + ".png")));
}

void tst_MagneticWindows::gluedWindowFollowsAndLetsGo()
{
    QVERIFY(placeFrame(*m_voice, frameRight(*m_main)));
    QVERIFY(m_magnetic->addWindow(m_main.get()));
    QVERIFY(m_magnetic->addWindow(m_voice.get(), m_main.get()));
    QVERIFY(m_magnetic->isGlued(m_voice.get()));
    screenshot(QStringLiteral("1-before"));

    // The voice window travels along while the main window is dragged.
    const QPoint mainStart = onScreen(*m_main).topLeft();
    const QPoint voiceStart = onScreen(*m_voice).topLeft();
    auto keepsItsOffset = [&] {
        return onScreen(*m_voice).topLeft() - onScreen(*m_main).topLeft() == voiceStart - mainStart;
    };
    // While the button is down the drag must not end, or the snap at its end would
    // carry the voice window instead of the moves themselves.
    m_magnetic->setDragEndInterval(10 * 60 * 1000);
    QVERIFY(dragTitleBar(*m_main, QPoint(150, 100), keepsItsOffset));
    m_magnetic->setDragEndInterval(MagneticWindows::DragEndMs);
    QTRY_COMPARE(onScreen(*m_main).topLeft(), mainStart + QPoint(150, 100));
    QTRY_COMPARE(onScreen(*m_voice).topLeft(), voiceStart + QPoint(150, 100));
    QTRY_VERIFY(!m_magnetic->isDragging());
    QVERIFY(m_magnetic->isGlued(m_voice.get()));
    screenshot(QStringLiteral("2-after"));

    // Dragged 20 px away, it is too far to snap back, and lets go.
    const QPoint voiceAway = onScreen(*m_voice).topLeft() + QPoint(20, 0);
    QVERIFY(dragTitleBar(*m_voice, QPoint(20, 0)));
    QTRY_COMPARE(onScreen(*m_voice).topLeft(), voiceAway);
    QTRY_VERIFY(!m_magnetic->isDragging());
    QVERIFY(!m_magnetic->isGlued(m_voice.get()));

    const QPoint mainBack = onScreen(*m_main).topLeft() - QPoint(100, 50);
    QVERIFY(dragTitleBar(*m_main, QPoint(-100, -50)));
    QTRY_COMPARE(onScreen(*m_main).topLeft(), mainBack);
    QTRY_VERIFY(!m_magnetic->isDragging());
    QCOMPARE(onScreen(*m_voice).topLeft(), voiceAway);
    screenshot(QStringLiteral("3-left-behind"));
}

void tst_MagneticWindows::droppedNearSnapsAndGlues()
{
    QVERIFY(placeFrame(*m_voice, frameRight(*m_main) + QPoint(40, 0)));
    QVERIFY(m_magnetic->addWindow(m_main.get()));
    QVERIFY(m_magnetic->addWindow(m_voice.get(), m_main.get()));
    QVERIFY(!m_magnetic->isGlued(m_voice.get()));

    // Dropped 5 px beside and 3 px below: it jumps flush when the drag ends.
    QVERIFY(dragTitleBar(*m_voice, QPoint(-35, 3)));
    QTRY_COMPARE(onScreen(*m_voice).topLeft(), frameRight(*m_main));
    QTRY_VERIFY(!m_magnetic->isDragging());
    QVERIFY(m_magnetic->isGlued(m_voice.get()));
}

void tst_MagneticWindows::mouseReleaseEndsTheDrag()
{
    QVERIFY(placeFrame(*m_voice, frameRight(*m_main) + QPoint(40, 0)));
    QVERIFY(m_magnetic->addWindow(m_main.get()));
    QVERIFY(m_magnetic->addWindow(m_voice.get(), m_main.get()));
    // Far longer than the test runs: only the release can end this drag.
    m_magnetic->setDragEndInterval(10 * 60 * 1000);

    // The program moves the window itself (as a window without a frame would) ...
    const QPoint dropped = frameRight(*m_main) + QPoint(6, -4);
    m_voice->move(dropped);
    QTRY_VERIFY(m_magnetic->isDragging());
    QTRY_COMPARE(onScreen(*m_voice).topLeft(), dropped);

    // ... and sees the button go up inside its window.
    const QPoint inside = m_voice->geometry().center();
    QVERIFY(mouse({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                   QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY(!m_magnetic->isDragging());
    QTRY_COMPARE(onScreen(*m_voice).topLeft(), frameRight(*m_main));
    QVERIFY(m_magnetic->isGlued(m_voice.get()));
}

void tst_MagneticWindows::resizeSnapsTheDraggedEdge()
{
    QVERIFY(placeFrame(*m_voice, frameRight(*m_main) + QPoint(40, 0)));
    QVERIFY(m_magnetic->addWindow(m_main.get()));
    QVERIFY(m_magnetic->addWindow(m_voice.get(), m_main.get()));
    const QRect start = onScreen(*m_voice);
    const QRect work = m_voice->screen()->availableGeometry();

    // The frame's bottom-right corner; the bottom edge is let go 6 px above the work
    // area's bottom (the taskbar's top), the right one far from everything.
    const QPoint grip(start.x() + start.width() - 2, start.y() + start.height() - 2);
    const int down = (work.y() + work.height() - 6) - (start.y() + start.height());
    QVERIFY(drag(*m_voice, grip, QPoint(32, down)));
    QTRY_VERIFY(!m_magnetic->isDragging());
    const QRect end = onScreen(*m_voice);
    QCOMPARE(end.topLeft(), start.topLeft());
    QCOMPARE(end.width(), start.width() + 32);
    QCOMPARE(end.y() + end.height(), work.y() + work.height());
}

QTEST_MAIN(tst_MagneticWindows)
#include "tst_magneticwindows.moc"
