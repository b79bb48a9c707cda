#include "inputs/DropBatch.h"

#include "app/Globals.h"
#include "app/PathNames.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

DropBatch planDropBatch(const QStringList &files, const std::vector<bool> &holdsIsh, const SwitchTables &switches)
{
    Q_ASSERT(std::size_t(files.size()) == holdsIsh.size());
    DropBatch batch;
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString action;
        if (holdsIsh[std::size_t(i)]) {
            batch.kinds.push_back(BatchKind::Restore);
            action = u"ISHから復元"_s;
        } else if (batch.createTarget.isEmpty()) {
            batch.kinds.push_back(BatchKind::Create);
            batch.createTarget = GetPathFile(files[i]) + u".ish"_s;
            action = u"ISH作成("_s + GetFileName(batch.createTarget) + u')';
        } else {
            batch.kinds.push_back(BatchKind::Append);
            action = u"ISH追加"_s;
        }
        batch.summary += CrLf + u'(' + QString::number(i + 1) + u") "_s + GetFileName(files[i]) + u'\t' + action;
    }

    if (files.isEmpty())
        return batch;
    batch.outputFolder = GetPathName(files.last());
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString command = quoteArgument(files[i]);
        if (!batch.outputFolder.isEmpty())
            command += u" /f="_s + quoteArgument(batch.outputFolder);
        if (batch.kinds[std::size_t(i)] == BatchKind::Restore) {
            command += switches.same[2];
        } else {
            command += u" /n"_s + switches.os[0] + switches.mode[1];
            if (batch.kinds[std::size_t(i)] == BatchKind::Append)
                command += u" /YA "_s + quoteArgument(batch.createTarget);
        }
        batch.commands.append(command);
    }
    return batch;
}
