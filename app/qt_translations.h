#pragma once

class QCoreApplication;

// The interface is Chinese whatever the system's language, so Qt's own texts (the buttons of the
// message boxes, the file choosers) are shown in Chinese too. Without Qt's translation files they
// stay as Qt writes them. Returns whether the translation was installed.
bool install_qt_translations(QCoreApplication& app);
