// The benchmark's baselines for the window: a bare WebKitGTK window, with the engine's
// default settings and nothing of vek-config's.
//   vek_bare_webview              a tiny page that sends one script message when it has
//                                 loaded; "loaded" is printed, then nothing happens
//   vek_bare_webview --searching  the floor of searching: the page sends a message, and
//                                 500 ms after each answer the next; for each the program
//                                 prints "port=-" and evaluates two calls back, as
//                                 vek-config does for each "discover" that finds nothing
// It runs until it is ended.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr char kLoadedPage[] =
    "<!DOCTYPE html><html><body><p>bare</p>"
    "<script>window.webkit.messageHandlers.bare.postMessage('loaded');</script></body></html>";

constexpr char kSearchingPage[] =
    "<!DOCTYPE html><html><body><p>searching</p><script>"
    "var vek = {"
    "  discovered: function (port) { setTimeout(vek.discover, 500); },"
    "  enable_gun_motion_test: function (enable) {},"
    "  discover: function () { window.webkit.messageHandlers.bare.postMessage('discover'); }"
    "};"
    "vek.discover();"
    "</script></body></html>";

bool searching = false;

void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
  std::puts(searching ? "port=-" : "loaded");
  std::fflush(stdout);
  if (!searching) return;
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
  searching = argc > 1 && std::strcmp(argv[1], "--searching") == 0;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bare");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 480);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_message), view);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), searching ? kSearchingPage : kLoadedPage, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
