#include "window/gtk/title_bar_fit.hpp"

#include <gdk/gdkwayland.h>

namespace vek {

void keep_title_bar_within(GtkWindow* window, const std::string& title, int width) {
  if (!GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) return;
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  GtkWidget* label = gtk_label_new(title.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), GTK_STYLE_CLASS_TITLE);
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), label);
  gtk_widget_show_all(bar);
  gtk_window_set_titlebar(window, bar);
  // The label's natural width follows its widest allowed text; the bar's buttons and
  // the theme's spacing come on top, so the bar itself is measured.
  for (int chars = static_cast<int>(title.size()); chars > 1; --chars) {
    gtk_label_set_max_width_chars(GTK_LABEL(label), chars);
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_width(bar, &minimum, &natural);
    if (natural <= width) return;
  }
}

}  // namespace vek
