/*
 * Holds the single definition of each text that Globals.h declares extern.
 */
#include "app/Globals.h"

QString CrLf;
QString AppName;
QString AppVersion;
