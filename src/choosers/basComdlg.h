#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The open-file dialog behind the browse buttons. `filter` is the program's filter text of pairs,
// each part ended by a bar: "description|pattern|description|pattern|"; the first pair shows first.
// Returns the chosen file's full path, or the empty text when the dialog is cancelled.
QString OpenFileDialog(QWidget *owner, const QString &filter, const QString &title);

// The Qt name filters that stand for a filter text, in its order. Each keeps its description as
// the user sees it; the patterns in its trailing parentheses are the ones the dialog matches with.
QStringList dialogNameFilters(const QString &filter);
