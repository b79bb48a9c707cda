// What a screen reader finds: the accessibility tree of every window, walked from the window down,
// with each control's role, name and description, and the texts of the list window and the version box.
#include "MainWindowFixture.h"
#include "app/frmMain.h"
#include "choosers/frmFolder.h"
#include "contents/frmIshView.h"
#include "info/frmAbout.h"
#include "platform/Locale.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

bool isOurs(const QObject *object)
{
    return object && !object->objectName().isEmpty() && !object->objectName().startsWith(QLatin1String("qt_"));
}

QList<QAccessibleInterface *> walk(QAccessibleInterface *root)
{
    QList<QAccessibleInterface *> found{root};
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface *child = root->child(i))
            found += walk(child);
    }
    return found;
}

// The role each kind of control must show; Qt's own parts of a control (scroll bars, viewports) are
// not the program's and carry no objectName of ours.
QAccessible::Role expectedRole(const QObject *object)
{
    if (const auto *action = qobject_cast<const QAction *>(object))
        return action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    if (const auto *label = qobject_cast<const QLabel *>(object))
        return label->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic;
    const std::pair<const char *, QAccessible::Role> roles[] = {
        {"QMainWindow", QAccessible::Window},
        {"QDialog", QAccessible::Dialog},
        {"QPushButton", QAccessible::PushButton},
        {"QCheckBox", QAccessible::CheckBox},
        {"QRadioButton", QAccessible::RadioButton},
        {"QLineEdit", QAccessible::EditableText},
        {"QPlainTextEdit", QAccessible::EditableText},
        {"QGroupBox", QAccessible::Grouping},
        {"QListWidget", QAccessible::List},
        {"QTreeWidget", QAccessible::Tree},
        {"QComboBox", QAccessible::ComboBox},
        {"QMenu", QAccessible::PopupMenu},
        {"QFrame", QAccessible::Border},
        {"QWidget", QAccessible::Client},
    };
    for (const auto &[className, role] : roles) {
        if (object->inherits(className) &&
            (std::strcmp(className, "QFrame") != 0 || object->metaObject() == &QFrame::staticMetaObject) &&
            (std::strcmp(className, "QWidget") != 0 || object->metaObject() == &QWidget::staticMetaObject))
            return role;
    }
    return QAccessible::NoRole;
}

// Lines, separators, the bare area under the menu bar and an empty framed label only draw.
bool isDecoration(const QObject *object, QAccessible::Role role)
{
    if (role == QAccessible::Border || role == QAccessible::Separator || role == QAccessible::Client)
        return true;
    const auto *label = qobject_cast<const QLabel *>(object);
    return label && label->text().isEmpty() && label->pixmap().isNull();
}

QString captionOf(const QObject *object)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(object))
        return button->text().remove(u'&');
    if (const auto *frame = qobject_cast<const QGroupBox *>(object))
        return frame->title();
    if (const auto *label = qobject_cast<const QLabel *>(object))
        return label->text();
    if (const auto *action = qobject_cast<const QAction *>(object))
        return action->text().remove(u'&');
    return {};
}

// Every control of `window` reached by the walk, with its role, a name (its caption where it has
// one) and its tooltip as description. Returns the interfaces by objectName.
QHash<QString, QAccessibleInterface *> checkTree(QWidget &window)
{
    QHash<QString, QAccessibleInterface *> byName;
    for (QAccessibleInterface *node : walk(QAccessible::queryAccessibleInterface(&window))) {
        QObject *object = node->object();
        if (!isOurs(object))
            continue;
        byName.insert(object->objectName(), node);
        const QString what = object->objectName();
        const QAccessible::Role role = expectedRole(object);
        if (role == QAccessible::NoRole)
            qFatal("no role known for %s (%s)", qPrintable(what), object->metaObject()->className());
        if (node->role() != role) {
            qWarning("%s has role %d, not %d", qPrintable(what), int(node->role()), int(role));
            return {};
        }
        if (isDecoration(object, role))
            continue;
        const QString name = node->text(QAccessible::Name);
        // On Linux a drop-down list is named by its value and labelled through a relation.
        const bool nameIsValue = role == QAccessible::ComboBox;
        if (name.isEmpty() && !nameIsValue) {
            qWarning("%s has no accessible name", qPrintable(what));
            return {};
        }
        const QString caption = captionOf(object);
        if (!caption.isEmpty() && name != caption) {
            qWarning("%s is named '%s', not by its caption '%s'", qPrintable(what), qPrintable(name),
                     qPrintable(caption));
            return {};
        }
        const auto *widget = qobject_cast<const QWidget *>(object);
        const QString tip = widget ? widget->toolTip() : QString();
        if (!tip.isEmpty() && node->text(QAccessible::Description) != tip) {
            qWarning("%s is described as '%s', not by its tooltip", qPrintable(what),
                     qPrintable(node->text(QAccessible::Description)));
            return {};
        }
    }
    // The walk reaches every control the window has.
    const QList<QObject *> all = window.findChildren<QObject *>();
    for (const QObject *object : all) {
        if (isOurs(object) && (object->isWidgetType() || qobject_cast<const QAction *>(object)) &&
            !byName.contains(object->objectName())) {
            qWarning("%s is not in the accessibility tree", qPrintable(object->objectName()));
            return {};
        }
    }
    return byName;
}

using Names = std::initializer_list<std::pair<const char *, QString>>;

// The first control of `names` whose accessible name is not the one given; empty when all are.
QString misnamed(const QHash<QString, QAccessibleInterface *> &tree, Names names)
{
    for (const auto &[name, expected] : names) {
        const QAccessibleInterface *node = tree.value(QString::fromLatin1(name));
        if (!node)
            return QString::fromLatin1(name) + QStringLiteral(" is missing");
        if (node->text(QAccessible::Name) != expected)
            return QStringLiteral("%1 is named '%2', not '%3'")
                .arg(QString::fromLatin1(name), node->text(QAccessible::Name), expected);
    }
    return {};
}

bool labelledBy(QAccessibleInterface *control, const QWidget *label)
{
    // The label answers as the Label of the control it names.
    const auto relations = control->relations(QAccessible::Label);
    return std::any_of(relations.begin(), relations.end(),
                       [label](const auto &relation) { return relation.first->object() == label; });
}

QString textOf(QAccessibleInterface *node)
{
    QAccessibleTextInterface *text = node ? node->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text interface)");
}

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void mainWindowControlsAreNamedAndDescribed_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("create mode") << false;
        QTest::newRow("restore mode") << true;
    }

    void mainWindowControlsAreNamedAndDescribed()
    {
        QFETCH(bool, restore);
        auto window = guitest::shownWindow();
        if (restore)
            window->optSyori[1]->click();
        const auto tree = checkTree(*window);
        QVERIFY(!tree.isEmpty());
        // Boxes without a caption take the label beside them, the list its frame.
        const QString wrong = misnamed(tree, {
                                                 {"txtInputFile", QStringLiteral("対象ファイル")},
                                                 {"txtOutputFolder", QStringLiteral("作成･復元先フォルダ（省略可）")},
                                                 {"txtTitleLine", QStringLiteral("ﾀｲﾄﾙを書き込む行数：")},
                                                 {"txtAppendFile", QStringLiteral("追加ﾌｧｲﾙ")},
                                                 {"txtDecodeFile", QStringLiteral("（ﾜｲﾙﾄﾞｶｰﾄﾞ指定可）")},
                                                 {"lstDecodeFile", QStringLiteral("指定ﾌｧｲﾙのみ復元")},
                                                 {"mnuFile", QStringLiteral("ﾌｧｲﾙ(F)")},
                                                 {"mnuHelp", QStringLiteral("ﾍﾙﾌﾟ(H)")},
                                             });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(tree.value(QStringLiteral("lstDecodeFile"))->text(QAccessible::Description),
                 QStringLiteral("SHIFTやCTRLで複数選択できます"));
        QVERIFY(labelledBy(tree.value(QStringLiteral("txtInputFile")), window->lblInputFile));
    }

    void versionBoxTextsAreReadable()
    {
        auto window = guitest::shownWindow();
        frmAbout about(window.get());
        about.show();
        const auto tree = checkTree(about);
        QVERIFY(!tree.isEmpty());
        const QString wrong = misnamed(tree, {
                                                 {"lblAppName", QStringLiteral("Fumibako")},
                                                 {"lblVersion", QStringLiteral("Version 1.00")},
                                                 {"lblIsh32dll", QStringLiteral("Used  :  ISH32.DLL  Version 0.36")},
                                                 {"lblCredit", QStringLiteral("© Fumibako developers")},
                                                 {"lblContact(0)", QStringLiteral("Mail: fumibako@example.org")},
                                                 {"picIcon", QStringLiteral("Fumibako")},
                                                 {"txtIshInfo", QStringLiteral("ISH32.DLLの入手先")},
                                             });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(textOf(tree.value(QStringLiteral("txtIshInfo"))), about.txtIshInfo->toPlainText());
        QVERIFY(textOf(tree.value(QStringLiteral("txtIshInfo"))).contains(QStringLiteral("libish32.so")));
    }

    void listWindowTextIsReadableInBothRoles_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("viewer") << QString();
        QTest::newRow("editor") << QStringLiteral("復元ファイル指定の編集");
    }

    void listWindowTextIsReadableInBothRoles()
    {
        QFETCH(QString, caption);
        auto window = guitest::shownWindow();
        frmIshView view(window.get());
        const QString shown = QStringLiteral(" ISH file: a.ish\r\n DATA.LZH\r\n ");
        view.txtDetail->setPlainText(shown);
        if (!caption.isEmpty())
            view.setWindowTitle(caption);
        view.show();
        const auto tree = checkTree(view);
        QVERIFY(!tree.isEmpty());
        QAccessibleInterface *detail = tree.value(QStringLiteral("txtDetail"));
        QVERIFY(detail);
        QCOMPARE(detail->text(QAccessible::Name), view.windowTitle());
        QCOMPARE(textOf(detail), view.txtDetail->toPlainText());
        QVERIFY(textOf(detail).contains(QStringLiteral("DATA.LZH")));
    }

    void folderChooserControlsAreNamedAndLabelled()
    {
        auto window = guitest::shownWindow();
        frmFolder chooser(window->txtOutputFolder, window.get());
        chooser.show();
        const auto tree = checkTree(chooser);
        QVERIFY(!tree.isEmpty());
        QCOMPARE(tree.value(QStringLiteral("dirOutputFolder"))->text(QAccessible::Name), QStringLiteral("フォルダ"));
        QVERIFY(labelledBy(tree.value(QStringLiteral("drvOutputDrive")),
                           chooser.findChild<QLabel *>(QStringLiteral("lblOutputDrive"))));
        // The tree has no relations; its name carries the label.
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
