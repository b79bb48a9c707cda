#include "choosers/frmFolder.h"

#include "info/AppIcon.h"
#include "platform/Centring.h"
#include "platform/Keyboard.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"
#include "platform/ToolkitSettings.h"
#include "platform/Twips.h"
#include "platform/UiFont.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using platform::placeTwips;

namespace {

constexpr int kInnerWidth = 5025;
constexpr int kInnerHeight = 4575;
constexpr int kPathRole = Qt::UserRole;

// The bare root serves as caption when the volume is invalid, has no name, or is named like its
// root. A volume "DATA" at "/media/usb" reads "/media/usb [DATA]".
QString driveCaption(const QString &root)
{
    const QStorageInfo volume(root);
    const QString name = volume.isValid() ? volume.name() : QString();
    return name.isEmpty() || name == root ? root : root + u" ["_s + name + u']';
}

bool isUnder(const QString &path, const QString &root)
{
    // The slash is added before comparing so that "/mnt/ab" does not count as under "/mnt/a". The
    // root "/" already ends in one and is used as it is.
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

// The folder's ancestors from `root` down to it, `root` first.
QStringList ancestors(const QString &folder, const QString &root)
{
    // Expects an absolute path, because the climb ends only at `root` or at "/". For "/home/a/b"
    // with root "/home" the chain is "/home", "/home/a", "/home/a/b"; when folder and root are
    // equal it holds that one entry.
    QStringList chain{folder};
    QString current = folder;
    while (current != root && current != u"/"_s) {
        current = QFileInfo(current).path();
        chain.prepend(current);
    }
    return chain;
}

QString childPath(const QString &folder, const QString &name)
{
    // Directly under "/" no second slash is added, so the child is "/usr" and not "//usr".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// A focus that arrives from a move inside the dialog, not from the dialog or a popup coming back.
bool isGotFocus(const QFocusEvent *event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

// The list shows one open chain of folders, never collapsed, so it draws no branch marks.
class FolderList : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}
};

} // namespace

frmFolder::frmFolder(QLineEdit *outputFolder, QWidget *parent, VolumeSource volumes)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_outputFolder(outputFolder), m_volumes(std::move(volumes))
{
    setObjectName(u"frmFolder"_s);
    setWindowTitle(u"ﾌｫﾙﾀﾞ参照"_s);
    setWindowIcon(programIcon());
    setFont(platform::uiFont());
    setFixedSize(platform::twipsToPixelsX(kInnerWidth), platform::twipsToPixelsY(kInnerHeight));

    lblOutputDrive = new QLabel(u"ドライブ"_s, this);
    lblOutputDrive->setObjectName(u"lblOutputDrive"_s);
    placeTwips(lblOutputDrive, 120, 120, 735, 195);
    drvOutputDrive = new QComboBox(this);
    drvOutputDrive->setObjectName(u"drvOutputDrive"_s);
    placeTwips(drvOutputDrive, 120, 360, 3315, 300);
    lblOutputFolder = new QLabel(u"フォルダ"_s, this);
    lblOutputFolder->setObjectName(u"lblOutputFolder"_s);
    placeTwips(lblOutputFolder, 120, 720, 735, 195);
    dirOutputFolder = new FolderList(this);
    dirOutputFolder->setObjectName(u"dirOutputFolder"_s);
    dirOutputFolder->setHeaderHidden(true);
    dirOutputFolder->setRootIsDecorated(false);
    dirOutputFolder->setItemsExpandable(false);
    dirOutputFolder->setExpandsOnDoubleClick(false);
    dirOutputFolder->setIndentation(10);
    placeTwips(dirOutputFolder, 120, 960, 3315, 3450);
    cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    placeTwips(cmdOK, 3720, 360, 1095, 315);
    cmdOK->setToolTip(u"選択されているﾌｫﾙﾀﾞを確定します"_s);
    cmdCancel = new QPushButton(u"ｷｬﾝｾﾙ"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    placeTwips(cmdCancel, 3720, 780, 1095, 315);
    cmdCancel->setToolTip(u"ﾌｫﾙﾀﾞを選択せずに閉じます"_s);
    cmdNetwork = new QPushButton(u"ﾈｯﾄﾜｰｸ"_s, this);
    cmdNetwork->setObjectName(u"cmdNetwork"_s);
    placeTwips(cmdNetwork, 3720, 1500, 1095, 315);
    cmdNetwork->setToolTip(u"ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞの割当ﾀﾞｲｱﾛｸﾞを表示します"_s);
    // No button is the default: Enter belongs to the control that has the focus, a button among them.
    for (QPushButton *button : {cmdOK, cmdCancel, cmdNetwork})
        button->setAutoDefault(false);

    platform::pressFocusedButtonOnEnter(this);
    // Screen readers name the drive list and the folder tree by the labels above them.
    lblOutputDrive->setBuddy(drvOutputDrive);
    lblOutputFolder->setBuddy(dirOutputFolder);
    dirOutputFolder->setAccessibleName(lblOutputFolder->text());

    // Every opening starts at the current drive and directory.
    const QString current = platform::currentDirectory();
    m_drives = m_volumes();
    QString drive = platform::volumeOf(current, m_drives);
    if (drive.isEmpty() && !m_drives.isEmpty())
        drive = m_drives.first();
    fillDrives(drive);
    PrevDrive = drive;
    try {
        openFolder(current);
    } catch (const platform::RuntimeError &) {
        // A current directory that cannot be listed still stands as the choice; the list stays empty.
        m_path = current;
    }

    connect(drvOutputDrive, &QComboBox::currentIndexChanged, this, [this] { drvOutputDrive_Change(); });
    drvOutputDrive->installEventFilter(this);
    dirOutputFolder->installEventFilter(this);
    connect(dirOutputFolder, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { dirOutputFolder_DblClick(item); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdNetwork, &QPushButton::clicked, this, [this] { cmdNetwork_Click(); });
}

frmFolder::~frmFolder() = default;

QString frmFolder::drive() const
{
    return drvOutputDrive->currentData(kPathRole).toString();
}

bool frmFolder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == drvOutputDrive && event->type() == QEvent::FocusIn && isGotFocus(static_cast<QFocusEvent *>(event)))
        drvOutputDrive_GotFocus();
    if (watched == dirOutputFolder && event->type() == QEvent::KeyPress) {
        // Enter opens the highlighted folder, as a double click does.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && dirOutputFolder->currentItem()) {
            dirOutputFolder_DblClick(dirOutputFolder->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmFolder::showEvent(QShowEvent *event)
{
    platform::centreOnScreen(this);
    QDialog::showEvent(event);
}

void frmFolder::drvOutputDrive_GotFocus()
{
    PrevDrive = drive();
}

void frmFolder::drvOutputDrive_Change()
{
    // PrevDrive moves on only after the folder has opened, so a failure in openFolder leads back
    // to the old drive. If changeDirectory fails instead, PrevDrive already equals the shown
    // drive, setDrive changes nothing and the new folder stays open. The same holds when the old
    // drive fails too, so the handler cannot call itself without end.
    const QString newDrive = drive();
    try {
        openFolder(platform::volumeFolder(newDrive, m_drives));
        PrevDrive = newDrive;
        platform::changeDirectory(m_path);
    } catch (const platform::RuntimeError &error) {
        platform::showRuntimeErrorReport(this, u"ドライブの変更に失敗しました。"_s, error, u"実行時エラー"_s);
        // Going back runs this handler again for the old drive, which reopens its folder.
        setDrive(PrevDrive);
    }
}

void frmFolder::cmdNetwork_Click()
{
    // There is no network-drive dialog here; a folder picked on the desktop joins the drives.
    platform::keepNoToolkitSettings();
    const QString folder = QFileDialog::getExistingDirectory(
        this, u"ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞの割当"_s, QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!folder.isEmpty())
        platform::connectVolume(folder);
    const QString shown = drive();
    m_drives = m_volumes();
    fillDrives(shown);
    // A volume that has gone leaves the list at another drive, whose folder the list must show.
    if (drive() != shown)
        drvOutputDrive_Change();
}

void frmFolder::cmdOK_Click()
{
    try {
        platform::changeDirectory(m_path);
    } catch (const platform::RuntimeError &) {
        // The folder is still the user's choice; it is checked again when the work runs.
    }
    // What counts is the open folder; a subfolder merely highlighted by a single click is not
    // taken.
    m_outputFolder->setText(m_path);
    CloseFolder();
}

void frmFolder::cmdCancel_Click()
{
    CloseFolder();
}

void frmFolder::CloseFolder()
{
    // Both buttons end in accept(), so the result of exec() does not tell OK from Cancel; only the
    // text of the box does.
    accept();
    m_outputFolder->setFocus(Qt::OtherFocusReason);
    m_outputFolder->end(false);
}

void frmFolder::fillDrives(const QString &selected)
{
    // Signals stay blocked until the function returns, so a refill neither reopens a folder nor
    // moves the tree. A root that is not in the list falls back to the first entry.
    const QSignalBlocker quiet(drvOutputDrive);
    drvOutputDrive->clear();
    for (const QString &root : m_drives)
        drvOutputDrive->addItem(driveCaption(root), root);
    const int index = drvOutputDrive->findData(selected, kPathRole);
    drvOutputDrive->setCurrentIndex(index >= 0 ? index : 0);
}

void frmFolder::setDrive(const QString &root)
{
    // Signals are left on here, so choosing a different entry runs drvOutputDrive_Change. An
    // unknown root leaves the selection alone.
    const int index = drvOutputDrive->findData(root, kPathRole);
    if (index >= 0)
        drvOutputDrive->setCurrentIndex(index);
}

void frmFolder::openFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    // The subfolders are read before anything is changed. If this throws, m_path and the tree
    // still show the previous folder, which the callers' error handling relies on.
    const QStringList children = platform::subfolders(clean);
    m_path = clean;

    dirOutputFolder->clear();
    // A folder outside the shown drive gets its chain from "/" instead, so that the climb in
    // ancestors has an end it can reach.
    QString root = drive();
    if (root.isEmpty() || !isUnder(clean, root))
        root = u"/"_s;
    // The folder's ancestors from the drive down, each one step further in, then its own folders.
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QTreeWidgetItem *parent = nullptr;
    for (const QString &path : ancestors(clean, root)) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(dirOutputFolder);
        // The top entry shows its full path, since the file name of a root such as "/" is empty.
        item->setText(0, parent ? QFileInfo(path).fileName() : path);
        item->setIcon(0, open);
        item->setData(0, kPathRole, path);
        parent = item;
    }
    // The chain holds at least the open folder, so `parent` is never null here and points to that
    // folder's entry.
    for (const QString &name : children) {
        auto *item = new QTreeWidgetItem(parent);
        item->setText(0, name);
        item->setIcon(0, closed);
        item->setData(0, kPathRole, childPath(clean, name));
    }
    dirOutputFolder->expandAll();
    dirOutputFolder->setCurrentItem(parent);
}

void frmFolder::dirOutputFolder_DblClick(QTreeWidgetItem *item)
{
    try {
        // The path is copied out of the item first, because openFolder clears the tree and deletes
        // the item with it.
        openFolder(item->data(0, kPathRole).toString());
    } catch (const platform::RuntimeError &) {
        // A folder that cannot be read is not opened; the list keeps the one it shows.
    }
}
