#include "choosers/basComdlg.h"

#include "platform/ToolkitSettings.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace {

// The Windows dialog matches "*.*" against every name, dotted or not, and ignores case. Qt's "*.*"
// needs a dot, and whether its patterns ignore case depends on the dialog's filter flags, so each
// pattern is rewritten into one that behaves the Windows way whatever the flags.
QString caseFreePattern(const QString &pattern)
{
    if (pattern == u"*.*"_s)
        return u"*"_s;
    QString result;
    for (const QChar c : pattern) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (c.isLetter() && lower != upper)
            result += u'[' + lower + upper + u']';
        else
            result += c;
    }
    return result;
}

} // namespace

QStringList dialogNameFilters(const QString &filter)
{
    QStringList parts = filter.split(u'|');
    // The text ends with a bar, which leaves one empty part behind.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts.at(i + 1).split(u';', Qt::SkipEmptyParts))
            patterns.append(caseFreePattern(pattern.trimmed()));
        filters.append(parts.at(i) + u" ("_s + patterns.join(u' ') + u')');
    }
    return filters;
}

QString OpenFileDialog(QWidget *owner, const QString &filter, const QString &title)
{
    platform::keepNoToolkitSettings();
    QFileDialog dialog(owner, title);
    dialog.setObjectName(u"OpenFileDialog"_s);
    // Qt's own dialog, so it behaves the same on every desktop and headless.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The description is shown as the program wrote it; the rewritten patterns stay out of sight.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Any name is returned, a new one too: an append file named here may not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = dialogNameFilters(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}
