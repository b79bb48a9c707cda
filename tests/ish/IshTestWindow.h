#pragma once

#include "app/frmMain.h"

#include <QString>
#include <QTest>

#include <memory>

namespace ishtest {

template <typename T>
T *control(frmMain &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

inline std::unique_ptr<frmMain> shownWindow()
{
    auto window = std::make_unique<frmMain>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("window not exposed");
    return window;
}

// The report shown when the library cannot be reached or gives a result without a message.
inline QString libraryReport(int number, const QString &description)
{
    return QStringLiteral("ISH32.DLL へのアクセスに失敗しました。\r\n"
                          "ISH32.DLL が SYSTEMフォルダに存在しているかを確認してください。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(") +
           QString::number(number) + u')' + description;
}

} // namespace ishtest
