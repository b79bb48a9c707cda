// The windows at the scale the test runs with (QT_SCALE_FACTOR, set by ctest): the design's
// proportions, every caption inside its control, no control over another, and a crisp icon.
#include "MainWindowFixture.h"
#include "app/frmMain.h"
#include "choosers/frmFolder.h"
#include "contents/frmIshView.h"
#include "info/AppIcon.h"
#include "info/frmAbout.h"
#include "platform/Locale.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <memory>

namespace {

double scale()
{
    return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
}

// What a control shows that nothing may cut or cover: its text where the style lays it out, and
// for a text box the line it edits. `room` is where it may show it: the widget itself, which
// clips its painting, or less where the control draws something of its own there (a button's
// bevel, a label's frame); `keepOut` is what the text must leave free (a check box's box).
struct Shown
{
    QRect room;
    QRect ink;
    QRect keepOut;
};

// The text's inked pixels, laid out in `area` as the styles lay out captions.
QRect inkOf(const QWidget *widget, const QRect &area, Qt::Alignment alignment, const QString &text)
{
    const QFontMetrics metrics(widget->font());
    const QRect line = widget->style()->itemTextRect(metrics, area, int(alignment), true, text);
    return metrics.tightBoundingRect(text).translated(line.left(), line.top() + metrics.ascent());
}

std::optional<Shown> shownBy(QWidget *widget)
{
    QStyle *style = widget->style();
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QString text = QString(button->text()).remove(u'&');
        const bool check = qobject_cast<QCheckBox *>(button);
        const bool radio = qobject_cast<QRadioButton *>(button);
        if (!check && !radio) {
            const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            return Shown{room, inkOf(button, room, Qt::AlignCenter, text), QRect()};
        }
        const QRect contents = style->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
        const QRect box = style->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                                                &option, button);
        return Shown{button->rect(), inkOf(button, contents, Qt::AlignLeft | Qt::AlignVCenter, text), box};
    }
    if (auto *frame = qobject_cast<QGroupBox *>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.textAlignment = frame->alignment();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        return Shown{frame->rect(), inkOf(frame, label, Qt::AlignLeft | Qt::AlignVCenter, frame->title()), QRect()};
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (label->text().isEmpty())
            return std::nullopt;
        QRect area = label->contentsRect();
        if (label->indent() > 0)
            area.setLeft(area.left() + label->indent());
        return Shown{label->contentsRect(), inkOf(label, area, label->alignment(), label->text()), QRect()};
    }
    if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        QStyleOptionFrame option;
        option.initFrom(box);
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
        const QRect room = style->subElementRect(QStyle::SE_LineEditContents, &option, box);
        // One line of the box's font, centred as the box centres it.
        const QFontMetrics metrics(box->font());
        const int height = metrics.ascent() + metrics.descent();
        return Shown{room, QRect(room.left(), room.center().y() - height / 2, room.width(), height), QRect()};
    }
    return std::nullopt;
}

// Where a control paints over its neighbours: all of it, but an empty framed label draws only its frame.
QRegion paintedBy(const QWidget *widget)
{
    const QRect whole = widget->geometry();
    const auto *label = qobject_cast<const QLabel *>(widget);
    if (label && label->text().isEmpty() && label->pixmap().isNull()) {
        const int line = label->frameWidth();
        return QRegion(whole).subtracted(QRegion(whole.adjusted(line, line, -line, -line)));
    }
    return QRegion(whole);
}

bool isControl(const QWidget *widget, const QWidget &window)
{
    return !widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")) &&
           widget->isVisibleTo(&window) && !widget->isWindow();
}

// Every shown control of `window`: what it shows lies inside its room and inside its parent, and
// no sibling paints over it. Returns what is wrong, empty when nothing is.
QStringList layoutFaults(QWidget &window)
{
    QStringList faults;
    const QList<QWidget *> controls = window.findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (!isControl(control, window))
            continue;
        const QString name = control->objectName();
        const QWidget *parent = control->parentWidget();
        if (!QRect(QPoint(), parent->size()).contains(control->geometry()))
            faults << QStringLiteral("%1 reaches out of %2").arg(name, parent->objectName());
        const auto shown = shownBy(control);
        if (!shown)
            continue;
        if (!shown->room.contains(shown->ink) || shown->keepOut.intersects(shown->ink))
            faults << QStringLiteral("%1 is cut off: it shows (%2,%3 %4x%5) in (%6,%7 %8x%9)")
                          .arg(name)
                          .arg(shown->ink.x())
                          .arg(shown->ink.y())
                          .arg(shown->ink.width())
                          .arg(shown->ink.height())
                          .arg(shown->room.x())
                          .arg(shown->room.y())
                          .arg(shown->room.width())
                          .arg(shown->room.height());
        const QRect ink = shown->ink.translated(control->pos());
        for (const QObject *other : parent->children()) {
            const auto *sibling = qobject_cast<const QWidget *>(other);
            if (sibling && sibling != control && isControl(sibling, window) && paintedBy(sibling).intersects(ink))
                faults << QStringLiteral("%1 covers what %2 shows").arg(sibling->objectName(), name);
        }
    }
    return faults;
}

} // namespace

class ScalingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QCOMPARE(qApp->devicePixelRatio(), scale());
    }

    void mainWindowKeepsItsDesignInEveryMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("create") << 0;
        QTest::newRow("create, append") << 1;
        QTest::newRow("restore") << 2;
    }

    void mainWindowKeepsItsDesignInEveryMode()
    {
        QFETCH(int, mode);
        auto window = guitest::shownWindow();
        if (mode == 1)
            window->chkAppendFile->click();
        if (mode == 2)
            window->optSyori[1]->click();
        // Qt's scaled pixels stay the design's, and the window is drawn in all the screen's pixels.
        QCOMPARE(window->centralWidget()->size().width(), platform::twipsToPixelsX(4950));
        QCOMPARE(window->txtInputFile->geometry(), platform::twipsToPixels(1320, 360, 3435, 270));
        QCOMPARE(window->devicePixelRatioF(), scale());
        QCOMPARE(window->grab().size(), window->size() * scale());
        const QStringList faults = layoutFaults(*window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void dialogsKeepTheirDesign()
    {
        auto window = guitest::shownWindow();
        frmAbout about(window.get());
        about.show();
        QStringList faults = layoutFaults(about);
        frmIshView view(window.get());
        view.show();
        faults += layoutFaults(view);
        frmFolder chooser(window->txtOutputFolder, window.get());
        chooser.show();
        faults += layoutFaults(chooser);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void iconIsDrawnForTheScreensPixels_data()
    {
        QTest::addColumn<int>("side");
        for (const int side : {16, 32, 48, 128, 256})
            QTest::addRow("%d", side) << side;
    }

    void iconIsDrawnForTheScreensPixels()
    {
        QFETCH(int, side);
        const QPixmap pixmap = programIcon().pixmap(QSize(side, side));
        QCOMPARE(pixmap.size(), QSize(side, side) * scale());
        QCOMPARE(pixmap.devicePixelRatio(), scale());
        // Drawn, not blown up from a smaller picture: across the gold cord's left edge (x = 29 of the
        // 64-unit drawing, in the box's lower half) red turns gold within one pixel at any size.
        const QImage image = pixmap.toImage();
        const int row = image.height() * 45 / 64;
        int between = 0;
        for (int x = image.width() * 20 / 64; x < image.width() * 33 / 64; ++x) {
            const QColor colour = image.pixelColor(x, row);
            const auto near = [&colour](QColor wanted) {
                return std::abs(colour.red() - wanted.red()) + std::abs(colour.green() - wanted.green()) +
                           std::abs(colour.blue() - wanted.blue()) <
                       24;
            };
            if (!near(QColor(0x8b, 0x1a, 0x1a)) && !near(QColor(0xd4, 0xa0, 0x17)))
                ++between;
        }
        QVERIFY2(between <= 1, qPrintable(QStringLiteral("%1 blurred pixels").arg(between)));
    }

    void versionBoxIconIsSharp()
    {
        auto window = guitest::shownWindow();
        frmAbout about(window.get());
        about.show();
        const QPixmap icon = about.picIcon->pixmap();
        QCOMPARE(icon.deviceIndependentSize().toSize(), about.picIcon->size());
        QCOMPARE(icon.size(), about.picIcon->size() * scale());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaling.moc"
