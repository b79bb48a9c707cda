#pragma once

#include "ish/result.h"

#include <QString>

#include <optional>

// What the window names after a run: the job and the folder to look in. Read from the settings
// as they stand after the run, whoever ran it.
struct RunSubject
{
    QString job;
    // Always ends in the separator.
    QString folder;
};

// outputFolder: the output folder as the window names it (typed, or the current folder).
RunSubject runSubject(bool create, bool appendChecked, const QString &appendFile, const QString &outputFolder);

enum class RunOutcome
{
    Success,
    Warning,
    Error,
};

// The message that tells the user how a run ended.
struct RunReport
{
    RunOutcome outcome;
    QString text;
    QString title;
};

// The message for the library's result code: none for a quiet success. A code outside the
// library's throws platform::RuntimeError: 6 for 0x0005 to 0x7FFF, else 9.
std::optional<RunReport> runReport(ish::Result result, const RunSubject &subject, bool quiet);
