#pragma once

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QTimer>

// Drives Qt's own file dialog as a user would: reads what it lists, then types a name into its
// name box and presses Return (or cancels). A dialog that does not close is rejected after a while,
// so a test never hangs on it.
namespace FileDialogDriver {

// The names the dialog lists (and lets the user pick) in the folder it shows, sorted.
inline QStringList listedNames(QFileDialog *dialog)
{
    auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!view || !view->model())
        return {};
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.flags() & Qt::ItemIsEnabled)
            names.append(index.data().toString());
    }
    names.sort();
    return names;
}

// Waits until the dialog lists `expected` (the listing is filled by a thread).
inline bool waitForListing(QFileDialog *dialog, const QStringList &expected, QStringList *seen)
{
    return QTest::qWaitFor(
        [&] {
            *seen = listedNames(dialog);
            return *seen == expected;
        },
        10000);
}

inline QStringList filterCaptions(QFileDialog *dialog)
{
    QStringList captions;
    if (auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < combo->count(); ++i)
            captions.append(combo->itemText(i));
    }
    return captions;
}

inline void rejectLater(QFileDialog *dialog)
{
    QTimer::singleShot(3000, dialog, [target = QPointer<QFileDialog>(dialog)] {
        if (target && target->isVisible())
            target->reject();
    });
}

// Types `name` into the name box and presses Return; an empty name cancels the dialog instead.
inline void choose(QFileDialog *dialog, const QString &name)
{
    rejectLater(dialog);
    if (name.isEmpty()) {
        dialog->reject();
        return;
    }
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        dialog->reject();
        return;
    }
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace FileDialogDriver
