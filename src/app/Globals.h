#pragma once

#include <QString>

// Program-wide texts, set once at startup and read everywhere.
extern QString CrLf;
extern QString AppName;
extern QString AppVersion;

// The role the list window opens in: "IshView" or "DecodeFile"; set by whoever opens it.
extern QString IshViewMode;
