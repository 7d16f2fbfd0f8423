#include "window/gtk/webview_window.hpp"

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "base/diagnostics.hpp"
#include "base/utf8.hpp"
#include "window/gtk/post_queue.hpp"
#include "window/gtk/title_bar_fit.hpp"
#include "window/window_failure.hpp"

namespace vek {

namespace {

// WebKit has no window.external; the page's script expects external.invoke, so it is
// defined before any of the page's own script runs. A lone surrogate would make WebKit
// cut the text short on its way out as UTF-8, so it becomes U+FFFD first.
constexpr char kExternalInvoke[] =
    "window.external = { invoke: function (text) {"
    " window.webkit.messageHandlers.external.postMessage(String(text).toWellFormed()); } };";

// The address of the page's document, and what script errors name as their source.
constexpr char kPageAddress[] = "about:blank";
constexpr char kScriptSource[] = "about:blank";

std::string display_description() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return "cannot open display: DISPLAY is not set";
  return std::string("cannot open display: ") + display;
}

Error not_set_up(std::string what) { return Error(WindowFailure::not_set_up, std::move(what)); }

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated";
  }
  return "ended";
}

// The window shows one small page that draws a few lines of text, a chart on a canvas and
// nothing else, so the engine's machinery for rich, long-lived browsing only costs memory
// and wake-ups: compositing on the graphics card (a separate process and its buffers, for
// a page that never animates a layer), caches for documents the program never loads again,
// and the media, WebGL and storage features the page does not use.
void make_light(WebKitWebContext* context, WebKitSettings* settings) {
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
}

// Ephemeral: the page needs no storage, and nothing is written into the user's home.
// The web process gets a memory budget of its own: with the engine's default budget,
// sized from the machine's memory, it kept some 25 MiB more after ten minutes of reports
// at the line's full rate than after the first. With 160 MiB, at each of its checks the
// engine releases what it can spare (caches, garbage) once the process is above a third
// of it, as this page always is, and works harder above 152 MiB; the process is never
// killed for its size (the kill threshold stays 0).
WebKitWebContext* new_light_context() {
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new_ephemeral();
  g_autoptr(WebKitMemoryPressureSettings) pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 160);  // MiB
  // The strict threshold first: the conservative one must stay below it.
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.95);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.33);
  return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                         "memory-pressure-settings", pressure, nullptr));
}

}  // namespace

WebViewWindow::WebViewWindow(CommandCallback on_command, std::string page)
    : on_command_(std::move(on_command)), page_(std::move(page)) {}

Result<std::unique_ptr<WebViewWindow>> WebViewWindow::open(const WindowParameters& parameters,
                                                           CommandCallback on_command) {
  // The page is drawn in software (make_light): WebKit's DMA-BUF renderer, made to share
  // the graphics card's buffers between the page's process and the window's, would only
  // cost the window's process some 5 MiB here. A choice already made in the environment
  // is kept. Set before the toolkit and the engine start, and so before their threads.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return failure(Error(WindowFailure::no_display, display_description()));
  std::unique_ptr<WebViewWindow> window(new WebViewWindow(std::move(on_command), parameters.page));
  if (auto built = window->build(parameters); !built) return failure(built.error());
  return window;
}

Result<void> WebViewWindow::build(const WindowParameters& parameters) {
  posts_ = std::make_shared<PostQueue>(*this);

  context_.reset(new_light_context());
  content_manager_.reset(webkit_user_content_manager_new());
  g_signal_connect(content_manager_.get(), "script-message-received::external", G_CALLBACK(on_script_message),
                   this);
  if (!webkit_user_content_manager_register_script_message_handler(content_manager_.get(), "external")) {
    return failure(not_set_up("the page's command channel could not be set up"));
  }
  WebKitUserScript* script =
      webkit_user_script_new(kExternalInvoke, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), script);
  webkit_user_script_unref(script);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  GtkWindow* gtk_window = GTK_WINDOW(window_);
  gtk_window_set_title(gtk_window, parameters.title.c_str());
  keep_title_bar_within(gtk_window, parameters.title, parameters.width);
  gtk_window_set_resizable(gtk_window, parameters.resizable);
  gtk_window_set_default_size(gtk_window, parameters.width, parameters.height);
  GdkGeometry minimum{};
  minimum.min_width = parameters.min_width;
  minimum.min_height = parameters.min_height;
  gtk_window_set_geometry_hints(gtk_window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                           "user-content-manager", content_manager_.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_enable_developer_extras(settings, parameters.developer_extras);
  make_light(context_.get(), settings);
  // A window that cannot be resized takes its size from its content's request.
  if (!parameters.resizable) gtk_widget_set_size_request(GTK_WIDGET(web_view_), parameters.width, parameters.height);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  // The web view's own accessible is a nameless holder of the page, which a screen reader
  // would otherwise announce ("grayed") whenever the window takes the focus: it is marked
  // as one for assistive technologies to pass over, and the page speaks for itself.
  atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(web_view_)), ATK_ROLE_REDUNDANT_OBJECT);

  // Handed over as text rather than as a data: address: the engine parses the document's
  // address again for every message the page sends, and the page is large.
  webkit_web_view_load_html(web_view_, page_.c_str(), kPageAddress);
  gtk_widget_show_all(window_);
  return {};
}

WebViewWindow::~WebViewWindow() {
  if (window_ != nullptr) gtk_widget_destroy(window_);  // tears down through on_destroy
  tear_down();
  if (pending_destroy_ != 0) g_source_remove(pending_destroy_);
  if (content_manager_) g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
}

Result<void> WebViewWindow::run() {
  if (window_ == nullptr) return failure(WindowFailure::not_open);
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  g_main_loop_run(loop_.get());
  loop_.reset();
  // The window's going reaches the display now, not when the process has ended: what the
  // program still does on its way out happens with the window already off the screen.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  if (stopped_with_) return failure(*stopped_with_);
  return {};
}

void WebViewWindow::evaluate_script(std::string_view script) {
  if (web_view_ == nullptr || closing_) return;
  webkit_web_view_evaluate_javascript(web_view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      kScriptSource, nullptr, nullptr, nullptr);
}

void WebViewWindow::begin_closing() {
  if (closing_) return;
  closing_ = true;
  if (when_closing_) std::exchange(when_closing_, nullptr)();
}

void WebViewWindow::close() {
  if (closing_ || window_ == nullptr) return;
  begin_closing();
  posts_->shut();
  // Usually called from inside a command, that is from inside the web view's own signal:
  // the widgets go once that command has returned.
  pending_destroy_ = g_idle_add_full(G_PRIORITY_HIGH, destroy_after_command, this, nullptr);
}

void WebViewWindow::stop(Error error) {
  if (!stopped_with_) stopped_with_ = std::move(error);
  if (window_ == nullptr) {
    // Already destroyed: the loop may still be running its last turn.
    tear_down();
    return;
  }
  close();
}

struct WebViewWindow::DelayedWork {
  WebViewWindow* window;
  WindowWork work;
  guint source = 0;
};

void WebViewWindow::run_after(std::chrono::milliseconds delay, WindowWork work) {
  if (closing_ || window_ == nullptr) return;
  auto* delayed = new DelayedWork{this, std::move(work)};
  delayed->source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_delayed, delayed,
                                       forget_delayed);
  delayed_.insert(delayed->source);
}

gboolean WebViewWindow::run_delayed(gpointer data) {
  auto* delayed = static_cast<DelayedWork*>(data);
  WebViewWindow& self = *delayed->window;
  self.delayed_.erase(delayed->source);
  if (!self.closing_) delayed->work(self);
  return G_SOURCE_REMOVE;
}

void WebViewWindow::forget_delayed(gpointer data) { delete static_cast<DelayedWork*>(data); }

bool WebViewWindow::ask_where_to_save(const SaveFileQuestion& question, SaveFileAnswer answer) {
  if (save_dialog_ || closing_ || window_ == nullptr) return false;
  save_dialog_.reset(gtk_file_chooser_native_new(question.title.c_str(), GTK_WINDOW(window_),
                                                 GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(save_dialog_.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  const std::string folder = !question.folder.empty() ? question.folder : documents != nullptr ? documents : "";
  if (!folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  }
  gtk_file_chooser_set_current_name(chooser, question.name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(save_dialog_.get()), TRUE);
  save_answer_ = std::move(answer);
  g_signal_connect(save_dialog_.get(), "response", G_CALLBACK(on_save_response), this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(save_dialog_.get()));
  return true;
}

void WebViewWindow::on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (chosen != nullptr) path = chosen;
  }
  // The dialog goes before the answer runs, so that the answer may ask again.
  SaveFileAnswer answer = std::move(self->save_answer_);
  self->save_answer_ = nullptr;
  g_signal_handlers_disconnect_by_data(dialog, self);
  GObjectPtr<GtkFileChooserNative> closed = std::move(self->save_dialog_);
  if (answer && !self->closing_) answer(*self, std::move(path));
}

std::shared_ptr<WindowPoster> WebViewWindow::cross_thread_handle() { return posts_; }

void WebViewWindow::tear_down() {
  begin_closing();
  // Nothing the window planned, and no dialog's answer, runs after it.
  for (const guint source : std::set<guint>(delayed_)) g_source_remove(source);
  delayed_.clear();
  if (save_dialog_) {
    g_signal_handlers_disconnect_by_data(save_dialog_.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(save_dialog_.get()));
    save_dialog_.reset();
    save_answer_ = nullptr;
  }
  if (posts_) posts_->shut();
  if (content_manager_) g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  if (loop_) g_main_loop_quit(loop_.get());
}

gboolean WebViewWindow::destroy_after_command(gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  self->pending_destroy_ = 0;
  if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
  return G_SOURCE_REMOVE;
}

void WebViewWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  if (self->web_view_ != nullptr) g_signal_handlers_disconnect_by_data(self->web_view_, self);
  self->web_view_ = nullptr;
  self->window_ = nullptr;
  self->tear_down();
}

void WebViewWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  if (self->closing_) return;  // commands still queued behind "close"
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // As bytes, so that a NUL inside the text does not cut it short.
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string command = to_valid_utf8(std::string_view(text == nullptr ? "" : text, size));
  try {
    self->on_command_(*self, command);
  } catch (const std::exception& error) {
    // Must not unwind through the toolkit's C frames: the program stops, from its entry.
    self->stop(Error(WindowFailure::command_failed, std::string("command failed: ") + error.what()));
  } catch (...) {
    self->stop(Error(WindowFailure::command_failed));
  }
}

void WebViewWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) self->page_committed_ = true;
  if (event == WEBKIT_LOAD_FINISHED) self->page_loaded_ = true;
}

gboolean WebViewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* self = static_cast<WebViewWindow*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The window shows our page and nothing else: a dropped file or a followed link would
  // replace it with a document that could send device commands through external.invoke.
  // Only the page's own load goes ahead.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !self->page_committed_ && uri != nullptr &&
      std::string_view(uri) == kPageAddress) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebViewWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                              gpointer data) {
  // Without its web process the window is blank and deaf; the program cannot go on.
  static_cast<WebViewWindow*>(data)->stop(
      Error(WindowFailure::page_process_ended, std::string("the page's web process ") + termination_text(reason)));
}

}  // namespace vek
