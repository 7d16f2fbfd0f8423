#pragma once
// The program's window: a GTK window holding a WebKitGTK web view that shows the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "window/gtk/gobject_ptr.hpp"
#include "window/window.hpp"
#include "window/window_parameters.hpp"

namespace vek {

class PostQueue;

class WebViewWindow final : public Window {
 public:
  // Receives every text the page passes to external.invoke, on the window's thread.
  using CommandCallback = std::function<void(Window&, std::string_view text)>;

  // Opens and shows the window and starts loading the page (WindowFailure::no_display,
  // ::not_set_up when it cannot).
  static Result<std::unique_ptr<WebViewWindow>> open(const WindowParameters& parameters, CommandCallback on_command);
  ~WebViewWindow() override;
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  // Runs the loop on the calling thread until the window is destroyed (by close(), stop()
  // or the window manager); after stop(), returns the error.
  Result<void> run();

  // Called once, on the window's thread, the moment the window starts to go, whoever closes
  // it (close(), stop(), or the window manager's close button), before anything of it is
  // torn down: what works for the window stops first.
  void when_closing(std::function<void()> callback) { when_closing_ = std::move(callback); }

  void evaluate_script(std::string_view script) override;
  void close() override;
  void stop(Error error) override;
  std::shared_ptr<WindowPoster> cross_thread_handle() override;
  void run_after(std::chrono::milliseconds delay, WindowWork work) override;
  // GtkFileChooserNative: the desktop's portal dialog where the desktop has a portal,
  // GTK's own otherwise.
  bool ask_where_to_save(const SaveFileQuestion& question, SaveFileAnswer answer) override;

  // For code that drives the default main context itself (the page tests).
  bool page_loaded() const { return page_loaded_; }
  bool destroyed() const { return window_ == nullptr; }
  // From close() on: the page's further commands are no longer delivered.
  bool closing() const { return closing_; }
  GtkWidget* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

 private:
  WebViewWindow(CommandCallback on_command, std::string page);
  Result<void> build(const WindowParameters& parameters);
  // The first step of every way the window goes.
  void begin_closing();
  void tear_down();

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean destroy_after_command(gpointer self);
  static void on_save_response(GtkNativeDialog* dialog, gint response, gpointer self);
  struct DelayedWork;
  static gboolean run_delayed(gpointer work);
  static void forget_delayed(gpointer work);

  CommandCallback on_command_;
  std::function<void()> when_closing_;
  std::string page_;
  bool page_committed_ = false;  // from then on the window navigates nowhere
  std::shared_ptr<PostQueue> posts_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* web_view_ = nullptr;  // owned by window_
  GMainLoopPtr loop_;
  guint pending_destroy_ = 0;
  bool closing_ = false;
  std::optional<Error> stopped_with_;  // what run() returns, after stop()
  bool page_loaded_ = false;
  std::set<guint> delayed_;  // the sources of run_after's work still to run
  GObjectPtr<GtkFileChooserNative> save_dialog_;
  SaveFileAnswer save_answer_;
};

}  // namespace vek
