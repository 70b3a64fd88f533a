#pragma once

class QWidget;

// The suite's own look on one page: title bars in both maximise states, navigation, sources,
// split bar, preview bar, tips, sign-in pieces, the beauty pictures and the uninstaller's headers,
// with the English wording of their keys.
QWidget* CreateSuitePage();
