// The windows on a desktop with a window manager at the scale the test runs with (QT_SCALE_FACTOR,
// set by ctest): each stands in the middle of the screen by its outer size, frame and caption
// included, to the pixel, and the sizes the program keeps in twips are that outer size.

#include "DesktopSession.h"
#include "MainWindowFixture.h"
#include "Xdo.h"
#include "app/frmMain.h"
#include "choosers/frmFolder.h"
#include "contents/frmIshView.h"
#include "info/frmAbout.h"
#include "platform/Locale.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

double scale()
{
    return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
}

// The screen in the X server's pixels.
QSize screenPixels()
{
    return QGuiApplication::primaryScreen()->geometry().size() * scale();
}

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// How far, in the X server's pixels, the window's frame stands from where centring by its outer
// size puts it: (screen − outer) / 2 on each axis. A window is placed on Qt's grid of scaled pixels,
// so at a scale above 1 the nearest place may lie up to one server pixel off.
double offCentre(const QRect &outer)
{
    const QSize screen = screenPixels();
    return std::max(std::abs(outer.left() - (screen.width() - outer.width()) / 2.0),
                    std::abs(outer.top() - (screen.height() - outer.height()) / 2.0));
}

// Windows come slowly on a busy machine, the first above all: the window manager may still be
// starting when it announces itself.
constexpr int kWaitMs = 60000;

std::unique_ptr<frmMain> shownMainWindow()
{
    auto window = std::make_unique<frmMain>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), kWaitMs))
        qWarning("the main window was never exposed");
    return window;
}

double allowed()
{
    return scale() == 1 ? 0.5 : 1.0;
}

// The window's outer rectangle once the window manager has framed it and it stands still in the
// middle; its last one otherwise.
QRect settledOuter(QWidget *window)
{
    QRect outer;
    // The test looks at the last one whether or not it ever stood still.
    [[maybe_unused]] const bool settled = QTest::qWaitFor(
        [&] {
            outer = xdo::outerGeometry(window->winId());
            return outer.isValid() && outer.size() != window->size() * scale() && offCentre(outer) <= allowed();
        },
        20000);
    return outer;
}

} // namespace

class DesktopScaleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QCOMPARE(qApp->devicePixelRatio(), scale());
        QVERIFY2(xdo::waitForWindowManager(), "no window manager");
    }

    // The main window is centred by FormWidth × FormHeight, the outer size it keeps in twips.
    void theMainWindowStandsInTheMiddle()
    {
        auto window = std::make_unique<frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), kWaitMs));
        const QRect outer = settledOuter(window.get());
        QVERIFY2(offCentre(outer) <= allowed(), qPrintable(describe(outer)));
        const double perPixel = 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInchX() / scale();
        QVERIFY2(std::abs(window->formWidth() / perPixel - outer.width()) <= 1,
                 qPrintable(QStringLiteral("FormWidth %1 for %2").arg(window->formWidth()).arg(describe(outer))));
        QVERIFY2(std::abs(window->formHeight() / perPixel - outer.height()) <= 1,
                 qPrintable(QStringLiteral("FormHeight %1 for %2").arg(window->formHeight()).arg(describe(outer))));
    }

    void theVersionBoxStandsInTheMiddle()
    {
        auto window = shownMainWindow();
        frmAbout about(window.get());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about, kWaitMs));
        const QRect outer = settledOuter(&about);
        QVERIFY2(offCentre(outer) <= allowed(), qPrintable(describe(outer)));
    }

    void theFolderChooserStandsInTheMiddle()
    {
        auto window = shownMainWindow();
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&folder, kWaitMs));
        const QRect outer = settledOuter(&folder);
        QVERIFY2(offCentre(outer) <= allowed(), qPrintable(describe(outer)));
    }

    // The list window keeps its outer size in twips: the design's, frame and caption included.
    void theListWindowStandsInTheMiddle()
    {
        auto window = std::make_unique<frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), kWaitMs));
        settledOuter(window.get());
        frmIshView view(window.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, kWaitMs));
        const QRect outer = settledOuter(&view);
        QVERIFY2(offCentre(outer) <= allowed(), qPrintable(describe(outer)));
        const double perPixel = 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInchX() / scale();
        QVERIFY2(std::abs(view.outerWidthTwips() / perPixel - outer.width()) <= 1,
                 qPrintable(QStringLiteral("width %1 twips for %2").arg(view.outerWidthTwips()).arg(describe(outer))));
        QVERIFY2(
            std::abs(view.outerHeightTwips() / perPixel - outer.height()) <= 1,
            qPrintable(QStringLiteral("height %1 twips for %2").arg(view.outerHeightTwips()).arg(describe(outer))));
    }
};

int main(int argc, char **argv)
{
    DesktopSession desktop;
    if (!desktop.startForTests())
        return 1;
    QApplication app(argc, argv);
    DesktopScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopscale.moc"
