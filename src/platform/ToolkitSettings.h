#pragma once

namespace platform {

// Qt's own dialogs keep settings of their own (the file dialog its history, last folder and view
// in QtProject.conf under the user's configuration folder). This program keeps nothing from one
// run to the next and writes nothing into the home folder, so those settings are neither read nor
// written. Call before such a dialog is made; later calls do nothing more.
void keepNoToolkitSettings();

} // namespace platform
