#pragma once

struct WindowControls;
class QWidget;

// The main window's keyboard commands and tab order.
namespace window_keyboard {

// Adds the window's shortcuts: Ctrl+O files, Ctrl+Shift+O folder, Ctrl+L output directory,
// Ctrl+Enter and F5 start, Ctrl+E export, and Delete on the document list for the ticked rows.
// Each one clicks its button, so it does what the button does, and nothing while the button is
// disabled. The buttons' tool tips name their shortcut. Call once the window is built.
void install_shortcuts(QWidget* window, const WindowControls& controls);

// Tab goes through the commands top to bottom, then the list and its buttons, then the
// statistics and the log. Read-only text boxes pass Tab on instead of keeping it.
void set_tab_order(const WindowControls& controls);

} // namespace window_keyboard
