#pragma once

#include <QString>

// Program-wide texts, the same from the first line of the program to the last.
inline const QString CrLf = QStringLiteral("\r\n");
inline const QString AppName = QStringLiteral("Fumibako");
inline const QString AppVersion = QStringLiteral("1.00");
