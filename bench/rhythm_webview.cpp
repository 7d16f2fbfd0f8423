// The floor for the searching figure: the least a WebKitGTK program with the searching
// page's rhythm costs. Its page sends one script message, and 500 ms after each answer the
// next; for each message the program prints "port=-" on standard output and evaluates two
// calls back, as vek-config does for each "discover" that finds nothing. Nothing else: the
// engine's default settings, no device work, no chart library.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <initializer_list>

namespace {

constexpr char kPage[] =
    "<!DOCTYPE html><html><body><p>searching</p><script>"
    "var vek = {"
    "  discovered: function (port) { setTimeout(vek.discover, 500); },"
    "  enable_gun_motion_test: function (enable) {},"
    "  discover: function () { window.webkit.messageHandlers.rhythm.postMessage('discover'); }"
    "};"
    "vek.discover();"
    "</script></body></html>";

void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
  std::puts("port=-");
  std::fflush(stdout);
  for (const char* call : {"vek.discovered(\"-\")", "vek.enable_gun_motion_test(false)"}) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), call, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("cannot open display\n", stderr);
    return 1;
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "rhythm");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 480);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_signal_connect(content, "script-message-received::rhythm", G_CALLBACK(on_message), view);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
