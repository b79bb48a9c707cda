#include "contents/frmIshView.h"

#include "app/Globals.h"
#include "platform/Centring.h"
#include "platform/Keyboard.h"
#include "platform/Messages.h"
#include "platform/Twips.h"
#include "platform/UiFont.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDesignWidth = 5475;
constexpr int kDesignHeight = 4005;
// The editor is this much wider and shorter than the viewer, to fit a long choice on one line.
constexpr int kEditorWider = 1600;
constexpr int kEditorShorter = 1600;
// The property that tells the mark shown for a carriage return inside a line from the same
// character in a name.
constexpr int kCarriageReturnProperty = QTextFormat::UserProperty + 1;

std::int32_t roundTwips(double twips)
{
    // The default rounding mode sends halves to the even neighbour.
    return static_cast<std::int32_t>(std::lrint(twips));
}

bool isFixedPitch(const QFont &font)
{
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W');
}

// The list lines up in columns only in a fixed-pitch face that also draws Japanese.
QFont listFont()
{
    const QString wanted = u"ＭＳ ゴシック"_s;
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (japanese.contains(wanted)) {
        font = QFont(wanted);
    } else {
        for (const QString &family : japanese) {
            QFont candidate(family);
            candidate.setPointSize(9);
            if (isFixedPitch(candidate)) {
                font = candidate;
                break;
            }
        }
    }
    font.setPointSize(9);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// The mark for a carriage return inside a line: the control picture ␍ where the list's font draws
// it, else a return arrow ↵, else ← (the carriage going back), which Japanese fonts have. A mark
// the face lacks would show as an empty box, or in another font's width.
QChar carriageReturnMark(const QFont &font)
{
    const QRawFont face = QRawFont::fromFont(font);
    for (const char16_t mark : {u'\u240D', u'\u21B5', u'\u2190'}) {
        if (face.supportsCharacter(QChar(mark)))
            return QChar(mark);
    }
    return QChar(u'\u2190');
}

} // namespace

frmIshView::frmIshView(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmIshView"_s);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(u"ISHﾌｧｲﾙ確認"_s);
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    setFont(platform::uiFont());
    // The frame is not known before the window shows; the window under it wears the same one.
    const QWidget *main = parent ? parent->window() : nullptr;
    if (main && main->isVisible())
        m_chrome = platform::outerGeometry(main).size() - QSizeF(main->geometry().size());
    resize(platform::twipsToPixelsX(kDesignWidth), platform::twipsToPixelsY(kDesignHeight));
    createControls();
    Form_Load();
}

frmIshView::~frmIshView() = default;

void frmIshView::createControls()
{
    cmdClose = new QPushButton(u"閉じる"_s, this);
    cmdClose->setObjectName(u"cmdClose"_s);
    platform::placeTwips(cmdClose, 4440, 3660, 915, 315);
    cmdClose->setToolTip(u"ISHﾌｧｲﾙ確認を終了します"_s);

    cmdCopy = new QPushButton(u"コピー"_s, this);
    cmdCopy->setObjectName(u"cmdCopy"_s);
    platform::placeTwips(cmdCopy, 3300, 3660, 915, 315);
    cmdCopy->setToolTip(u"表示している内容をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします"_s);

    txtDetail = new QPlainTextEdit(this);
    txtDetail->setObjectName(u"txtDetail"_s);
    platform::placeTwips(txtDetail, 60, 60, 5355, 3495);
    txtDetail->setToolTip(u"ISHﾌｧｲﾙ内のｱｰｶｲﾌﾞﾌｧｲﾙ一覧です"_s);
    txtDetail->setAccessibleName(windowTitle());
    txtDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDetail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtDetail->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtDetail->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    txtDetail->setFont(listFont());
    m_carriageReturnMark = carriageReturnMark(txtDetail->font());
    txtDetail->setReadOnly(true);
    txtDetail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves on to the buttons, as in every other box of the program.
    txtDetail->setTabChangesFocus(true);
    txtDetail->installEventFilter(this);

    setTabIndexes({cmdClose, cmdCopy, txtDetail});
    setSizeGripEnabled(true);
    // No button is the default: Enter in the list must not copy or close, Enter on a button presses it.
    cmdCopy->setAutoDefault(false);
    cmdClose->setAutoDefault(false);

    platform::pressFocusedButtonOnEnter(this);
    connect(cmdCopy, &QPushButton::clicked, this, [this] { cmdCopy_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

void frmIshView::changeEvent(QEvent *event)
{
    // The text box has no label; a screen reader names it by the window's role, which its caption gives.
    if (event->type() == QEvent::WindowTitleChange && txtDetail)
        txtDetail->setAccessibleName(windowTitle());
    QDialog::changeEvent(event);
}

double frmIshView::outerWidthTwips() const
{
    return platform::pixelsToTwipsX(width() + m_chrome.width());
}

double frmIshView::outerHeightTwips() const
{
    return platform::pixelsToTwipsY(height() + m_chrome.height());
}

void frmIshView::setOuterSizeTwips(double width, double height)
{
    resize(int(std::lround(width / platform::twipsPerPixelX() - m_chrome.width())),
           int(std::lround(height / platform::twipsPerPixelY() - m_chrome.height())));
}

void frmIshView::Form_Load()
{
    InitWidth = roundTwips(outerWidthTwips());
    InitHeight = roundTwips(outerHeightTwips());
    MinWidth = roundTwips(outerWidthTwips() / 2);
    MinHeight = roundTwips(outerHeightTwips() / 2);
    InitDetailWidth = roundTwips(platform::pixelsToTwipsX(txtDetail->width()));
    InitDetailHeight = roundTwips(platform::pixelsToTwipsY(txtDetail->height()));
    InitCopyLeft = roundTwips(platform::pixelsToTwipsX(cmdCopy->x()));
    InitButtonTop = roundTwips(platform::pixelsToTwipsY(cmdCopy->y()));
    InitCloseLeft = roundTwips(platform::pixelsToTwipsX(cmdClose->x()));

    const QSize screen = platform::screenSizeTwips();
    move(platform::twipsToPixelsX((screen.width() - outerWidthTwips()) / 2),
         platform::twipsToPixelsY((screen.height() - outerHeightTwips()) / 2));
    // What differs by role follows when the opener hands the role over (setMode).
}

void frmIshView::setMode(IshViewMode mode)
{
    m_mode = mode;
    if (mode == IshViewMode::DecodeFile) {
        // Resized from the left and top edges that Form_Load gave it; the text box and the buttons
        // keep their design distances to the right and bottom edges.
        setOuterSizeTwips(InitWidth + kEditorWider, InitHeight - kEditorShorter);
        setWindowTitle(u"復元ファイル指定の編集"_s);
        txtDetail->resize(platform::twipsToPixelsX(InitDetailWidth + kEditorWider),
                          platform::twipsToPixelsY(InitDetailHeight - kEditorShorter));
        cmdCopy->move(platform::twipsToPixelsX(InitCopyLeft + kEditorWider),
                      platform::twipsToPixelsY(InitButtonTop - kEditorShorter));
        cmdClose->move(platform::twipsToPixelsX(InitCloseLeft + kEditorWider),
                       platform::twipsToPixelsY(InitButtonTop - kEditorShorter));
        cmdCopy->setText(u"OK"_s);
        cmdClose->setText(u"ｷｬﾝｾﾙ"_s);
        txtDetail->setReadOnly(false);
        setTabIndexes({txtDetail, cmdCopy, cmdClose});
        // The opener sets the text after this; the caret goes to its end once the window runs.
        QMetaObject::invokeMethod(
            txtDetail, [this] { txtDetail->moveCursor(QTextCursor::End); }, Qt::QueuedConnection);
    }
    updateCopyButton();
}

void frmIshView::setClipboardRestore(bool restoring)
{
    m_clipboardRestore = restoring;
    updateCopyButton();
}

void frmIshView::updateCopyButton()
{
    cmdCopy->setVisible(m_mode != IshViewMode::IshView || !m_clipboardRestore);
}

void frmIshView::setTabIndexes(const QList<QWidget *> &controls)
{
    m_tabOrder = controls;
}

bool frmIshView::canTakeTab(const QWidget *control) const
{
    return control->isVisibleTo(this) && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus);
}

void frmIshView::showEvent(QShowEvent *event)
{
    if (!m_watchingFrame) {
        m_watchingFrame = true;
        windowHandle()->installEventFilter(this);
        platform::watchWindowProperties(this, [this] { takeInFrame(); });
    }
    QDialog::showEvent(event);
    for (QWidget *control : std::as_const(m_tabOrder)) {
        if (canTakeTab(control)) {
            control->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

// Tab walks the window's own order: the compound text box makes Qt's focus chain unreliable to reorder.
bool frmIshView::focusNextPrevChild(bool next)
{
    const qsizetype count = m_tabOrder.size();
    qsizetype current = -1;
    for (qsizetype i = 0; i < count; ++i) {
        const QWidget *focused = focusWidget();
        if (focused && (focused == m_tabOrder[i] || m_tabOrder[i]->isAncestorOf(focused)))
            current = i;
    }
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype from = current < 0 ? (next ? -1 : count) : current;
        QWidget *candidate = m_tabOrder[((from + (next ? step : -step)) % count + count) % count];
        if (canTakeTab(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QDialog::focusNextPrevChild(next);
}

void frmIshView::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmIshView::Form_Resize()
{
    if (isMinimized() || m_resizing)
        return;
    m_resizing = true;
    if (outerWidthTwips() < MinWidth)
        setOuterSizeTwips(MinWidth, outerHeightTwips());
    if (outerHeightTwips() < MinHeight)
        setOuterSizeTwips(outerWidthTwips(), MinHeight);
    const double dW = InitWidth - outerWidthTwips();
    const double dH = InitHeight - outerHeightTwips();
    txtDetail->resize(platform::twipsToPixelsX(InitDetailWidth - dW), platform::twipsToPixelsY(InitDetailHeight - dH));
    cmdCopy->move(platform::twipsToPixelsX(InitCopyLeft - dW), platform::twipsToPixelsY(InitButtonTop - dH));
    cmdClose->move(platform::twipsToPixelsX(InitCloseLeft - dW), platform::twipsToPixelsY(InitButtonTop - dH));
    m_resizing = false;
}

void frmIshView::setDetailText(const QString &text)
{
    QTextDocument *document = txtDetail->document();
    document->setUndoRedoEnabled(false);
    document->clear();
    QTextCursor cursor(document);
    QTextCharFormat mark;
    mark.setProperty(kCarriageReturnProperty, true);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // CR LF ends a line; any other CR is a character of the line.
        if (text[i] != u'\r' || (i + 1 < text.size() && text[i + 1] == u'\n'))
            continue;
        cursor.insertText(text.mid(start, i - start), QTextCharFormat());
        cursor.insertText(QString(m_carriageReturnMark), mark);
        start = i + 1;
    }
    cursor.insertText(text.mid(start), QTextCharFormat());
    document->setUndoRedoEnabled(true);
    txtDetail->setTextCursor(QTextCursor(document));
}

QString frmIshView::detailText() const
{
    // Lines of a multi-line box are joined the way every other text of the program joins them.
    QString text;
    const QTextDocument *document = txtDetail->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin())
            text += CrLf;
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            QString part = fragment.text();
            if (fragment.charFormat().boolProperty(kCarriageReturnProperty))
                part.replace(m_carriageReturnMark, u'\r');
            text += part;
        }
    }
    text.replace(QChar::LineSeparator, CrLf);
    return text;
}

void frmIshView::cmdCopy_Click()
{
    if (m_mode == IshViewMode::DecodeFile) {
        accept();
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(detailText());
    const QMimeData *data = clipboard->mimeData();
    if (data && data->hasText())
        platform::showMessage(this, u"クリップボードへ内容をコピーしました。"_s, u"コピー成功"_s,
                              QMessageBox::Information);
    else
        platform::showMessage(this, u"クリップボードへのコピーに失敗しました。"_s, u"コピー失敗"_s,
                              QMessageBox::Warning);
}

void frmIshView::cmdClose_Click()
{
    close();
}

void frmIshView::txtDetail_KeyPress(int &KeyAscii)
{
    // The choice of files to restore stays on one line.
    if (m_mode == IshViewMode::DecodeFile && KeyAscii == 13)
        KeyAscii = 0;
}

// The window's frame is known only once the window manager has framed it; until then the main
// window's stood for it, and a window manager frames a window whose size is fixed (the main
// window) with less border than one that can be resized. What the window's own frame adds to
// that joins the outer size taken at load, and the window is centred again by it.
void frmIshView::takeInFrame()
{
    if (m_frameTaken || !windowHandle() || !windowHandle()->isExposed())
        return;
    const QRectF outer = platform::outerGeometry(this);
    const QRectF inner(geometry());
    if (outer == inner || !outer.contains(inner))
        return;
    m_frameTaken = true;
    const QSizeF added = (outer.size() - inner.size()) - m_chrome;
    if (added.isNull())
        return;
    m_chrome += added;
    const double wider = platform::pixelsToTwipsX(added.width());
    const double higher = platform::pixelsToTwipsY(added.height());
    InitWidth = roundTwips(InitWidth + wider);
    InitHeight = roundTwips(InitHeight + higher);
    MinWidth = roundTwips(InitWidth / 2.0);
    MinHeight = roundTwips(InitHeight / 2.0);
    platform::centreOnScreen(this);
}

bool frmIshView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        takeInFrame();
        return false;
    }
    if (watched == txtDetail && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            int keyAscii = 13;
            txtDetail_KeyPress(keyAscii);
            if (keyAscii == 0)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
