#pragma once

// The checks of the format: CRC-32C (crc32c.h) and the parity rows with their GF(2^8) arithmetic (parity.h).
#include "crc32c.h"
#include "parity.h"
