#pragma once

class QWidget;

// The uninstaller's progress and completion pages as its edition style sheets show them: both
// editions side by side, with the header pictures the pages set.
QWidget* CreateUninstallerPage();
