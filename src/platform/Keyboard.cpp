#include "platform/Keyboard.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

namespace platform {

namespace {

class EnterPressesButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (!enter || modifiers != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled())
            return false;
        // A held key presses the button once, as a held Space does.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

void followSelection(const QList<QRadioButton *> &group)
{
    bool anySelected = false;
    for (const QRadioButton *button : group)
        anySelected = anySelected || button->isChecked();
    // Without a selection every button stays a stop, so the group can still be reached.
    for (QRadioButton *button : group)
        button->setFocusPolicy(button->isChecked() || !anySelected ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

void pressFocusedButtonOnEnter(QWidget *window)
{
    auto *filter = new EnterPressesButton(window);
    for (QPushButton *button : window->findChildren<QPushButton *>())
        button->installEventFilter(filter);
}

void tabToSelectedOption(const QList<QRadioButton *> &group)
{
    for (QRadioButton *button : group)
        QObject::connect(button, &QRadioButton::toggled, button, [group] { followSelection(group); });
    followSelection(group);
}

} // namespace platform
