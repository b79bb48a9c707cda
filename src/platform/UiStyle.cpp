#include "platform/UiStyle.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace platform {

namespace {

class DesignStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return 13;
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 12;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return 3;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // Group frames as the designs draw them: an etched line through the middle of the title,
    // broken where the title stands, a little in from the left.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
        if (control != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect label = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
        const QRect frame = box->rect.adjusted(0, box->fontMetrics.height() / 2, -1, -1);
        painter->save();
        QRegion around(box->rect);
        if (!box->text.isEmpty())
            around -= label.adjusted(-2, 0, 2, 0);
        painter->setClipRegion(around);
        painter->setPen(box->palette.color(QPalette::Dark));
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        painter->setPen(box->palette.color(QPalette::Light));
        painter->drawRect(frame.adjusted(1, 1, 0, 0));
        painter->restore();
        if (!box->text.isEmpty())
            drawItemText(painter, label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->palette,
                         box->state & State_Enabled, box->text, QPalette::WindowText);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
        if (control == CC_GroupBox && box && !(box->subControls & SC_GroupBoxCheckBox)) {
            const QFontMetrics &metrics = box->fontMetrics;
            switch (part) {
            case SC_GroupBoxLabel:
                return QRect(box->rect.left() + 6, box->rect.top(), metrics.horizontalAdvance(box->text) + 1,
                             metrics.height());
            case SC_GroupBoxFrame:
                return box->rect;
            case SC_GroupBoxContents:
                return box->rect.adjusted(2, metrics.height(), -2, -2);
            default:
                break;
            }
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
};

} // namespace

void useDesignStyle()
{
    // The application takes ownership of the style.
    QApplication::setStyle(new DesignStyle(QApplication::style()->name()));
}

} // namespace platform
