#pragma once

#include <QString>

namespace ishtest {

// The report shown when the library cannot be reached or gives a result without a message.
inline QString libraryReport(int number, const QString &description)
{
    return QStringLiteral("ISH32.DLL へのアクセスに失敗しました。\r\n"
                          "ISH32.DLL が SYSTEMフォルダに存在しているかを確認してください。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(") +
           QString::number(number) + u')' + description;
}

} // namespace ishtest
