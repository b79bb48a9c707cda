#pragma once

namespace platform {

// Puts the desktop's widget style under one that keeps the designs' proportions: check and option
// indicators of 13 and 12 pixels with a narrow gap, so captions fit the widths they were drawn for, and
// etched frames around grouped controls. Call once, after the application object exists.
void useDesignStyle();

} // namespace platform
