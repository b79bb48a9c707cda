#include "app/frmMain.h"

#include "ish/basFumiba.h"
#include "platform/Centring.h"
#include "platform/Keyboard.h"
#include "platform/Twips.h"
#include "platform/UiFont.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::placeTwips;

namespace {

// The design's inner area, below the menu bar.
constexpr int kInnerWidth = 4950;
constexpr int kInnerHeight = 4185;

template <typename W>
W *make(QWidget *parent, const QString &name, int left, int top, int width, int height)
{
    auto *w = new W(parent);
    w->setObjectName(name);
    placeTwips(w, left, top, width, height);
    return w;
}

template <typename W>
W *make(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width, int height)
{
    W *w = make<W>(parent, name, left, top, width, height);
    w->setText(caption);
    return w;
}

QGroupBox *makeFrame(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                     int height)
{
    QGroupBox *frame = make<QGroupBox>(parent, name, left, top, width, height);
    frame->setTitle(caption);
    return frame;
}

QString indexed(const QString &name, int index)
{
    return name + u'(' + QString::number(index) + u')';
}

int shiftBits(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

// Key codes as the key handlers number them.
int keyCode(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    return qtKey;
}

} // namespace

frmMain::frmMain(QWidget *parent) : frmMain(std::make_unique<Ish32Library>(), nullptr, parent) {}

frmMain::frmMain(Ish32 &library, QWidget *parent) : frmMain(nullptr, &library, parent) {}

frmMain::frmMain(std::unique_ptr<Ish32> ownLibrary, Ish32 *library, QWidget *parent)
    : QMainWindow(parent), m_ownLibrary(std::move(ownLibrary)), m_library(library ? *library : *m_ownLibrary)
{
    setObjectName(u"frmMain"_s);
    // The window holds its size itself, so the window manager offers no maximise (a maximised
    // window would be held back to its size in the corner of the screen).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(platform::uiFont());
    setAcceptDrops(true);
    createMenus();
    createControls();
    connectHandlers();
    platform::pressFocusedButtonOnEnter(this);
    platform::tabToSelectedOption({optSyori.begin(), optSyori.end()});
    platform::tabToSelectedOption({optOS.begin(), optOS.end()});
    platform::tabToSelectedOption({optMode.begin(), optMode.end()});
    platform::tabToSelectedOption({optSameFile.begin(), optSameFile.end()});
    // The design's inner area lies below the menu bar; the window's own client area holds both.
    resize(platform::twipsToPixelsX(kInnerWidth),
           platform::twipsToPixelsY(kInnerHeight) + menuBar()->sizeHint().height());
}

frmMain::~frmMain() = default;

void frmMain::createMenus()
{
    mnuFile = menuBar()->addMenu(u"ﾌｧｲﾙ(&F)"_s);
    mnuFile->setObjectName(u"mnuFile"_s);
    const QString fileCaptions[] = {u"対象ﾌｧｲﾙ参照(&F)"_s, u"作成・復元先ﾌｫﾙﾀﾞ参照(&W)"_s, QString(),
                                    u"Fumibakoの終了(&X)"_s};
    for (int i = 0; i < int(mnuFileSelection.size()); ++i) {
        QAction *item = fileCaptions[i].isEmpty() ? mnuFile->addSeparator() : mnuFile->addAction(fileCaptions[i]);
        item->setObjectName(indexed(u"mnuFileSelection"_s, i));
        mnuFileSelection[i] = item;
    }
    mnuFileSelection[0]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuFileSelection[1]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    mnuHelp = menuBar()->addMenu(u"ﾍﾙﾌﾟ(&H)"_s);
    mnuHelp->setObjectName(u"mnuHelp"_s);
    const QString helpCaptions[] = {u"Fumibakoのﾍﾙﾌﾟについて(&M)"_s, QString(), u"ﾊﾞｰｼﾞｮﾝ情報(&A)"_s};
    for (int i = 0; i < int(mnuHelpSelection.size()); ++i) {
        QAction *item = helpCaptions[i].isEmpty() ? mnuHelp->addSeparator() : mnuHelp->addAction(helpCaptions[i]);
        item->setObjectName(indexed(u"mnuHelpSelection"_s, i));
        mnuHelpSelection[i] = item;
    }
    // An opened menu is announced by its title, as its entry in the menu bar is.
    for (QMenu *menu : {mnuFile, mnuHelp})
        menu->setAccessibleName(QString(menu->title()).remove(u'&'));
}

void frmMain::createControls()
{
    auto *area = new QWidget(this);
    area->setObjectName(u"frmMainArea"_s);
    setCentralWidget(area);

    fraSyori = makeFrame(area, u"fraSyori"_s, u"処理"_s, 180, 180, 1035, 1035);
    fraSyori->setToolTip(u"作成するのか、復元するのかを選択します"_s);
    optSyori[0] = make<QRadioButton>(fraSyori, u"optSyori(0)"_s, u"作成"_s, 120, 300, 675, 255);
    optSyori[0]->setToolTip(u"作成する場合にﾁｪｯｸします"_s);
    optSyori[1] = make<QRadioButton>(fraSyori, u"optSyori(1)"_s, u"復元"_s, 120, 600, 675, 255);
    optSyori[1]->setToolTip(u"復元する場合にﾁｪｯｸします"_s);
    optSyori[0]->setChecked(true);

    lblInputFile = make<QLabel>(area, u"lblInputFile"_s, u"対象ファイル"_s, 1380, 120, 1035, 195);
    txtInputFile = make<QLineEdit>(area, u"txtInputFile"_s, 1320, 360, 3435, 270);
    txtInputFile->setToolTip(u"作成・復元する対象となるﾌｧｲﾙを指定します"_s);
    cmdBrowseFile = make<QPushButton>(area, u"cmdBrowseFile"_s, u"ﾌｧｲﾙ参照"_s, 3780, 120, 975, 255);
    cmdBrowseFile->setToolTip(u"対象ﾌｧｲﾙを参照するﾀﾞｲｱﾛｸﾞを開きます"_s);
    lblOutputFolder =
        make<QLabel>(area, u"lblOutputFolder"_s, u"作成･復元先フォルダ（省略可）"_s, 1380, 720, 2355, 195);
    txtOutputFolder = make<QLineEdit>(area, u"txtOutputFolder"_s, 1320, 960, 3435, 270);
    txtOutputFolder->setToolTip(u"作成・復元されたﾌｧｲﾙを保存するﾌｫﾙﾀﾞを指定します"_s);
    cmdBrowseFolder = make<QPushButton>(area, u"cmdBrowseFolder"_s, u"ﾌｫﾙﾀﾞ参照"_s, 3780, 720, 975, 255);
    cmdBrowseFolder->setToolTip(u"出力先ﾌｫﾙﾀﾞを参照するﾀﾞｲｱﾛｸﾞを開きます"_s);
    cmdCmdLine = make<QPushButton>(area, u"cmdCmdLine"_s, u"ｺﾏﾝﾄﾞ確認"_s, 1320, 1320, 1035, 315);
    cmdCmdLine->setToolTip(u"設定しているｵﾌﾟｼｮﾝのｺﾏﾝﾄﾞ文字列を表示します"_s);
    cmdExcute = make<QPushButton>(area, u"cmdExcute"_s, u"実行"_s, 2520, 1320, 1035, 315);
    cmdExcute->setToolTip(u"作成又は、復元を実行します"_s);
    cmdExit = make<QPushButton>(area, u"cmdExit"_s, u"終了"_s, 3720, 1320, 1035, 315);
    cmdExit->setToolTip(u"Fumibakoを終了します"_s);

    lblOption = make<QLabel>(area, u"lblOption"_s, u"作成オプション"_s, 240, 1740, 1335, 255);
    lblOption->setFrameShape(QFrame::Box);
    lblOption->setAlignment(Qt::AlignCenter);
    chkEscape = make<QCheckBox>(area, u"chkEscape"_s, u"ｴｽｹｰﾌﾟｼｰｹﾝｽの使用"_s, 240, 2100, 2055, 195);
    chkEscape->setToolTip(u"ﾀｲﾄﾙに ｴｽｹｰﾌﾟｼｰｹﾝｽで色を付けることを指定します"_s);
    lblTitleLine = make<QLabel>(area, u"lblTitleLine"_s, u"ﾀｲﾄﾙを書き込む行数："_s, 240, 2400, 1695, 195);
    txtTitleLine = make<QLineEdit>(area, u"txtTitleLine"_s, 1980, 2340, 375, 270);
    txtTitleLine->setToolTip(u"ISHﾌｧｲﾙのﾀｲﾄﾙを何行ごとに書くのか指定します"_s);
    chkAppendFile = make<QCheckBox>(area, u"chkAppendFile"_s, u"追加出力"_s, 2520, 2100, 1035, 195);
    chkAppendFile->setToolTip(u"既存ﾌｧｲﾙに追加・指定ﾌｧｲﾙに作成するときﾁｪｯｸします"_s);
    cmdAppendFile = make<QPushButton>(area, u"cmdAppendFile"_s, u"追加ﾌｧｲﾙ"_s, 3780, 2100, 975, 255);
    cmdAppendFile->setToolTip(u"追加ﾌｧｲﾙを参照するﾀﾞｲｱﾛｸﾞを表示します"_s);
    txtAppendFile = make<QLineEdit>(area, u"txtAppendFile"_s, 2520, 2340, 2235, 270);
    txtAppendFile->setToolTip(u"追加ﾌｧｲﾙを指定します"_s);

    fraOS = makeFrame(area, u"fraOS"_s, u"対象OS"_s, 180, 2700, 4575, 735);
    fraOS->setToolTip(u"作成･復元するOSの種類を指定します"_s);
    const QString osCaptions[] = {u"MS-DOS"_s, u"UNIX"_s, u"CP/M"_s, u"OS-9"_s, u"other OS"_s, u"all OS"_s};
    const int osLeft[] = {120, 120, 1560, 1560, 3000, 3000};
    const int osTop[] = {180, 420, 180, 420, 180, 420};
    for (int i = 0; i < int(optOS.size()); ++i)
        optOS[i] = make<QRadioButton>(fraOS, indexed(u"optOS"_s, i), osCaptions[i], osLeft[i], osTop[i], 975, 255);
    optOS[0]->setChecked(true);

    fraMode = makeFrame(area, u"fraMode"_s, u"作成ﾓｰﾄﾞ"_s, 180, 3540, 4575, 495);
    fraMode->setToolTip(u"ISHﾌｧｲﾙの文字ｺｰﾄﾞ体系を指定します"_s);
    const QString modeCaptions[] = {u"JIS8"_s, u"JIS7"_s, u"SJIS"_s, u"non-kana"_s};
    const int modeLeft[] = {120, 1200, 2280, 3360};
    const int modeWidth[] = {675, 675, 675, 1035};
    for (int i = 0; i < int(optMode.size()); ++i)
        optMode[i] =
            make<QRadioButton>(fraMode, indexed(u"optMode"_s, i), modeCaptions[i], modeLeft[i], 180, modeWidth[i], 255);
    optMode[1]->setChecked(true);

    // The restore-only controls stand at their design places here; startup moves them up.
    chkClipboard = make<QCheckBox>(area, u"chkClipboard"_s, u"ｸﾘｯﾌﾟﾎﾞｰﾄﾞから復元"_s, 2880, 4260, 1875, 195);
    chkClipboard->setToolTip(u"ｸﾘｯﾌﾟﾎﾞｰﾄﾞに ｺﾋﾟｰされているISHﾌｧｲﾙから復元する場合にﾁｪｯｸします"_s);
    fraSameFile = makeFrame(area, u"fraSameFile"_s, u"同一名ﾌｧｲﾙあった場合"_s, 180, 4500, 2415, 1155);
    fraSameFile->setToolTip(u"復元するﾌｧｲﾙが存在しているときの動作を選択します"_s);
    const QString sameCaptions[] = {u"新しいﾌｧｲﾙは復元する。"_s, u"全て復元する。"_s, u"１つずつ問い合わせる。"_s};
    const QString sameTips[] = {u"存在するﾌｧｲﾙよりも復元するﾌｧｲﾙが新しければ復元します"_s,
                                u"ISHﾌｧｲﾙから全てのﾌｧｲﾙを無条件で復元します"_s,
                                u"復元するﾌｧｲﾙが存在するれば、そのつど復元するか確認する"_s};
    for (int i = 0; i < int(optSameFile.size()); ++i) {
        optSameFile[i] = make<QRadioButton>(fraSameFile, indexed(u"optSameFile"_s, i), sameCaptions[i], 120,
                                            240 + 300 * i, 2235, 255);
        optSameFile[i]->setToolTip(sameTips[i]);
    }
    optSameFile[2]->setChecked(true);
    chkDecodeFile = make<QCheckBox>(area, u"chkDecodeFile"_s, u"復元ﾌｧｲﾙ指定"_s, 2880, 4500, 1875, 195);
    chkDecodeFile->setToolTip(u"ISHﾌｧｲﾙの中から特定のﾌｧｲﾙのみ復元する場合にﾁｪｯｸします"_s);
    fraDecodeFile = makeFrame(area, u"fraDecodeFile"_s, u"指定ﾌｧｲﾙのみ復元"_s, 2700, 4800, 2055, 1935);
    fraDecodeFile->setToolTip(u"特定ﾌｧｲﾙのみ復元する場合に指定します"_s);
    lblDecodeFile = make<QLabel>(fraDecodeFile, u"lblDecodeFile"_s, u"（ﾜｲﾙﾄﾞｶｰﾄﾞ指定可）"_s, 180, 180, 1575, 195);
    lblDecodeFile->setToolTip(u"複数指定するときは、；で区切ってください"_s);
    txtDecodeFile = make<QLineEdit>(fraDecodeFile, u"txtDecodeFile"_s, 120, 360, 1815, 270);
    txtDecodeFile->setToolTip(u"F2,Shift+F2,ﾀﾞﾌﾞﾙｸﾘｯｸで、編集ﾀﾞｲｱﾛｸﾞが開きます"_s);
    lstDecodeFile = make<QListWidget>(fraDecodeFile, u"lstDecodeFile"_s, 120, 660, 1815, 1140);
    lstDecodeFile->setToolTip(u"SHIFTやCTRLで複数選択できます"_s);
    lstDecodeFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstDecodeFile->setSortingEnabled(false);
    cmdIshView = make<QPushButton>(area, u"cmdIshView"_s, u"ISHﾌｧｲﾙ確認"_s, 660, 5760, 1335, 315);
    cmdIshView->setToolTip(u"ISHﾌｧｲﾙの中にあるｱｰｶｲﾌﾞﾌｧｲﾙの一覧を表示します"_s);

    // A screen reader names a box by the label beside it, a list by the frame around it; buttons,
    // check boxes and frames by their captions and every control's description by its tooltip.
    lblInputFile->setBuddy(txtInputFile);
    lblOutputFolder->setBuddy(txtOutputFolder);
    lblTitleLine->setBuddy(txtTitleLine);
    lblDecodeFile->setBuddy(txtDecodeFile);
    txtAppendFile->setAccessibleName(cmdAppendFile->text());
    lstDecodeFile->setAccessibleName(fraDecodeFile->title());
    lstDecodeFile->setAccessibleDescription(lstDecodeFile->toolTip());

    // Drops belong to the window alone: a text box would take a dropped path as typed text.
    for (QWidget *control : area->findChildren<QWidget *>())
        control->setAcceptDrops(false);

    const QColor lineColours[] = {Qt::black, Qt::white};
    for (int i = 0; i < int(linMenu.size()); ++i) {
        linMenu[i] = new QFrame(area);
        linMenu[i]->setObjectName(indexed(u"linMenu"_s, i));
        linMenu[i]->setAutoFillBackground(true);
        QPalette palette = linMenu[i]->palette();
        palette.setColor(QPalette::Window, lineColours[i]);
        linMenu[i]->setPalette(palette);
    }
}

void frmMain::connectHandlers()
{
    for (int i = 0; i < int(optSyori.size()); ++i) {
        // Every click runs the handler once, also on the button already selected; a change made by
        // code runs it too.
        connect(optSyori[i], &QRadioButton::pressed, this, [this, i] {
            m_syoriPressed = i;
            m_syoriRan = false;
        });
        connect(optSyori[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (!checked)
                return;
            m_syoriRan = true;
            optSyori_Click(std::int16_t(i));
        });
        connect(optSyori[i], &QRadioButton::clicked, this, [this, i] {
            const bool ran = m_syoriPressed == i && m_syoriRan;
            m_syoriPressed = -1;
            if (!ran)
                optSyori_Click(std::int16_t(i));
        });
    }
    connect(txtInputFile, &QLineEdit::textChanged, this, [this] { txtInputFile_Change(); });
    // Every control, the list's inner area too: presses, keys and tooltips pass through here.
    for (QWidget *control : centralWidget()->findChildren<QWidget *>())
        control->installEventFilter(this);
    connect(cmdBrowseFile, &QPushButton::clicked, this, [this] { cmdBrowseFile_Click(); });
    connect(cmdBrowseFolder, &QPushButton::clicked, this, [this] { cmdBrowseFolder_Click(); });
    connect(cmdCmdLine, &QPushButton::clicked, this, [this] { cmdCmdLine_Click(); });
    connect(cmdExcute, &QPushButton::clicked, this, [this] { cmdExcute_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(chkAppendFile, &QCheckBox::toggled, this, [this] { chkAppendFile_Click(); });
    connect(cmdAppendFile, &QPushButton::clicked, this, [this] { cmdAppendFile_Click(); });
    connect(chkClipboard, &QCheckBox::toggled, this, [this] { chkClipboard_Click(); });
    connect(chkDecodeFile, &QCheckBox::toggled, this, [this] { chkDecodeFile_Click(); });
    connect(lstDecodeFile, &QListWidget::itemSelectionChanged, this, [this] {
        ++m_listSelections;
        lstDecodeFile_Click();
    });
    // A click on a name that changes no selection still puts the selection into the choice.
    connect(lstDecodeFile, &QListWidget::clicked, this, [this] {
        if (m_listSelections == m_listSelectionsAtPress)
            lstDecodeFile_Click();
    });
    connect(cmdIshView, &QPushButton::clicked, this, [this] { cmdIshView_Click(); });
    for (int i = 0; i < int(mnuFileSelection.size()); ++i)
        connect(mnuFileSelection[i], &QAction::triggered, this, [this, i] { mnuFileSelection_Click(std::int16_t(i)); });
    for (int i = 0; i < int(mnuHelpSelection.size()); ++i)
        connect(mnuHelpSelection[i], &QAction::triggered, this, [this, i] { mnuHelpSelection_Click(std::int16_t(i)); });
}

bool frmMain::isControl(const QObject *object) const
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    return widget && centralWidget()->isAncestorOf(widget);
}

void frmMain::focusMoved(QObject *now)
{
    // The menu bar taking the keys, or the window losing the focus to another, leaves no box.
    if (!isControl(now))
        return;
    auto *control = static_cast<QWidget *>(now);
    if (m_focusBox && m_focusBox != control) {
        QWidget *left = m_focusBox;
        m_focusBox = nullptr;
        if (left == txtInputFile)
            txtInputFile_LostFocus();
        else if (left == txtAppendFile)
            txtAppendFile_LostFocus();
        // The check sent the focus back: the press that moved it is no click.
        if (focusWidget() != control && QGuiApplication::mouseButtons() != Qt::NoButton)
            m_refusedTarget = control;
    }
    if ((control == txtInputFile || control == txtAppendFile) && focusWidget() == control)
        m_focusBox = control;
}

bool frmMain::refusedPress(QObject *watched, const QEvent *event)
{
    if (!m_refusedTarget)
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        m_refusedTarget = nullptr;
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    const auto *widget = qobject_cast<const QWidget *>(watched);
    if (!widget || (widget != m_refusedTarget && !m_refusedTarget->isAncestorOf(widget)))
        return false;
    m_refusedTarget = nullptr;
    return true;
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        // The window manager may tell the frame's size only after the window shows.
        const bool look =
            event->type() == QEvent::Expose || event->type() == QEvent::Move || event->type() == QEvent::FocusIn;
        if (look && windowHandle()->isExposed())
            takeInFrame();
        return QMainWindow::eventFilter(watched, event);
    }
    if (refusedPress(watched, event))
        return true;
    // The option buttons of these frames have no tooltip of their own, and show none.
    if (event->type() == QEvent::ToolTip) {
        const auto *button = qobject_cast<QRadioButton *>(watched);
        if (button && (button->parent() == fraOS || button->parent() == fraMode)) {
            QToolTip::hideText();
            return true;
        }
    }
    if (watched == lstDecodeFile->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            // A click on the blank part below the names keeps the selection and the choice.
            const QPoint place = static_cast<QMouseEvent *>(event)->position().toPoint();
            if (!lstDecodeFile->indexAt(place).isValid())
                return true;
            m_listSelectionsAtPress = m_listSelections;
        }
    } else if (watched == txtDecodeFile) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                txtDecodeFile_DblClick();
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            txtDecodeFile_KeyDown(keyCode(key->key()), shiftBits(key->modifiers()));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::showEvent(QShowEvent *event)
{
    if (!m_loaded) {
        m_loaded = true;
        connect(windowHandle(), &QWindow::focusObjectChanged, this, [this](QObject *now) { focusMoved(now); });
        windowHandle()->installEventFilter(this);
        platform::watchWindowProperties(this, [this] {
            if (windowHandle()->isExposed())
                takeInFrame();
        });
        Form_Load();
    }
    QMainWindow::showEvent(event);
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_loaded)
        Form_Resize();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

namespace {

// Only a drag that can be a copy is taken: a source that allows only a move would delete the files.
bool takesDrag(const QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    return (event->possibleActions() & Qt::CopyAction) &&
           std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

// A drop is always taken as a copy: a source offered a move would delete the files it dropped. A
// drag that cannot be a copy (move or link only) is refused out loud, so that the source shows
// the forbidden pointer over the window all the time it is there.
void frmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!takesDrag(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void frmMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (!takesDrag(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void frmMain::dropEvent(QDropEvent *event)
{
    if (!takesDrag(event)) {
        event->ignore();
        return;
    }
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    if (files.isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The dragging program waits until the drop returns; the batch and its boxes come after.
    QMetaObject::invokeMethod(
        this, [this, files] { Form_OLEDragDrop(files); }, Qt::QueuedConnection);
}

bool frmMain::isCreateMode() const
{
    return optSyori[0]->isChecked();
}
