#pragma once

#include <QString>

// Program-wide texts, set once at startup and read everywhere.
extern QString CrLf;
extern QString AppName;
extern QString AppVersion;
