#include "info/frmAbout.h"

#include "app/Globals.h"
#include "info/AppIcon.h"
#include "platform/Centring.h"
#include "platform/Keyboard.h"
#include "platform/Twips.h"
#include "platform/UiFont.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::placeTwips;

namespace {

constexpr int kInnerWidth = 6075;
constexpr int kInnerHeight = 3330;

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, int left, int top, int width, int height)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    placeTwips(label, left, top, width, height);
    return label;
}

// The serif face of the design; Liberation Serif has its metrics where Times New Roman is missing.
QFont serifFont(double points, bool italic)
{
    QFont font;
    font.setFamilies({u"Times New Roman"_s, u"Liberation Serif"_s, u"IPAPMincho"_s});
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(points);
    font.setBold(true);
    font.setItalic(italic);
    return font;
}

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(u"frmAbout"_s);
    setWindowTitle(u"ﾊﾞｰｼﾞｮﾝ情報"_s);
    setWindowIcon(programIcon());
    setFont(platform::uiFont());
    setFixedSize(platform::twipsToPixelsX(kInnerWidth), platform::twipsToPixelsY(kInnerHeight));

    picIcon = makeLabel(this, u"picIcon"_s, QString(), 420, 180, 480, 480);
    picIcon->setPixmap(programIcon().pixmap(picIcon->size()));

    lblAppName = makeLabel(this, u"lblAppName"_s, u"Fumibako"_s, 1200, 180, 1995, 435);
    lblAppName->setFont(serifFont(21.75, true));
    setTextColour(lblAppName, QColor(0, 0, 255));
    lblAppName->setToolTip(u"Fumibakoは、ﾌﾘｰｿﾌﾄです"_s);

    lblVersion = makeLabel(this, u"lblVersion"_s, u"Version ?.??"_s, 3300, 360, 1635, 315);
    lblVersion->setFont(serifFont(14.25, false));
    setTextColour(lblVersion, QColor(128, 0, 0));

    lblBox = makeLabel(this, u"lblBox"_s, QString(), 360, 780, 2775, 795);
    lblBox->setFrameShape(QFrame::Box);

    const QString contacts[] = {u"Mail: fumibako@example.org"_s, u"Forum: FMB00417"_s, u"BBS: FUMIBAKO"_s};
    const QString contactTips[] = {u"ﾒｰﾙは毎日読んでいます"_s, u"ﾌｫｰﾗﾑは週に一度ほど読んでいます"_s,
                                   u"BBSは月に一度ほど読んでいます"_s};
    // The fixed-pitch Japanese Gothic of the design, which Debian does not alias.
    QFont contactFont;
    contactFont.setFamilies({u"ＭＳ ゴシック"_s, u"IPAGothic"_s});
    contactFont.setStyleHint(QFont::Monospace);
    contactFont.setPointSize(9);
    for (int i = 0; i < int(lblContact.size()); ++i) {
        lblContact[i] = makeLabel(this, u"lblContact(%1)"_s.arg(i), contacts[i], 480, 840 + 240 * i, 2535, 255);
        lblContact[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblContact[i]->setFont(contactFont);
        lblContact[i]->setToolTip(contactTips[i]);
    }

    lblCredit = makeLabel(this, u"lblCredit"_s, u"© Fumibako developers"_s, 3480, 780, 2475, 315);
    lblCredit->setAlignment(Qt::AlignCenter);
    lblCredit->setFont(serifFont(12, true));
    lblCredit->setToolTip(
        u"著作権は Fumibako developers にあります。MIT ライセンスのもとで自由に配布してかまいません"_s);

    cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    placeTwips(cmdOK, 4800, 1320, 1095, 315);
    cmdOK->setToolTip(u"ﾊﾞｰｼﾞｮﾝ情報ﾀﾞｲｱﾛｸﾞを閉じます"_s);
    cmdOK->setDefault(true);

    lblIsh32dll = makeLabel(this, u"lblIsh32dll"_s, u"Used  :  ISH32.DLL  Version 0.36"_s, 240, 1800, 4455, 375);
    lblIsh32dll->setFont(serifFont(15.75, true));
    setTextColour(lblIsh32dll, QColor(0, 0, 128));
    lblIsh32dll->setToolTip(u"Fumibakoは、ISH32.DLLを使用しています"_s);

    txtIshInfo = new QPlainTextEdit(this);
    txtIshInfo->setObjectName(u"txtIshInfo"_s);
    placeTwips(txtIshInfo, 120, 2220, 5835, 855);
    txtIshInfo->setReadOnly(true);
    txtIshInfo->setPlainText(u"ISH32.DLL（libish32.so）は Fumibako に同梱しています。\n"
                             "最新版: https://fumibako.example.org/download/\n"
                             "（このバージョンの公開時点の情報です）"_s);
    txtIshInfo->setToolTip(u"ISH32.DLLのある場所を示しています"_s);
    txtIshInfo->installEventFilter(this);
    txtIshInfo->setAccessibleName(u"ISH32.DLLの入手先"_s);

    // Tab order follows the design: OK, then the note, which hands the focus straight back.
    setTabOrder(cmdOK, txtIshInfo);
    platform::pressFocusedButtonOnEnter(this);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    Form_Load();
}

frmAbout::~frmAbout() = default;

void frmAbout::Form_Load()
{
    lblAppName->setText(AppName);
    // The italic capital leans out left of where its letter starts, past the label's edge, which
    // would clip it; the name starts that much further in.
    lblAppName->setIndent(std::max(0, -lblAppName->fontMetrics().tightBoundingRect(AppName).left()));
    picIcon->setAccessibleName(AppName);
    lblVersion->setText(u"Version "_s + AppVersion);
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtIshInfo && event->type() == QEvent::FocusIn)
        txtIshInfo_GotFocus();
    return QDialog::eventFilter(watched, event);
}

void frmAbout::showEvent(QShowEvent *event)
{
    platform::centreOnScreen(this);
    QDialog::showEvent(event);
}

void frmAbout::cmdOK_Click()
{
    accept();
}

void frmAbout::txtIshInfo_GotFocus()
{
    cmdOK->setFocus(Qt::TabFocusReason);
}
