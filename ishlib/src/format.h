#pragma once

// The text format: rows and their alphabets (rows.h), the section header and what it names (header.h).
#include "header.h"
#include "rows.h"
