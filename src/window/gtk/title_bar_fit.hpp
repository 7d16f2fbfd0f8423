#pragma once
// The window's title bar where the toolkit draws it itself (Wayland).
#include <gtk/gtk.h>

#include <string>

namespace vek {

// On Wayland GTK draws the title bar inside the window, and a window that cannot be
// resized takes the natural width of everything in it: the full title would make the
// window wider than its page. There the title bar is one whose title gives way (ends in
// an ellipsis) so that the window keeps `width`. On X the window manager draws the title
// bar and nothing is done.
void keep_title_bar_within(GtkWindow* window, const std::string& title, int width);

}  // namespace vek
