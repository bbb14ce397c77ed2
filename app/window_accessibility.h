#pragma once

struct WindowControls;

// Gives every control of the main window a name and a description for screen readers. Buttons
// and labels keep their live caption as the name ("开始重命名" becomes "处理中..." during a run)
// and buttons are described by their tool tip, which names the shortcut; controls without a
// caption get a name. Call once shortcuts and tool tips are set.
void describe_for_screen_readers(const WindowControls& controls);
