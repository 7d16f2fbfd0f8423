#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "commands/script_syntax.hpp"
#include "support/page_harness.hpp"
#include "window/gtk/webview_window.hpp"
#include "host/application_window.hpp"

namespace vek::test {

namespace {

// Answers from the page to the harness travel over the same external.invoke channel as
// commands, so they arrive in order with them; this prefix (a control character the page
// never sends) keeps them out of the recorded commands.
constexpr std::string_view kProbePrefix = "\x01probe:";

gboolean set_flag(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

void send_pointer_event(GdkWindow* window, GdkEventType type, int x, int y) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkEvent* event = gdk_event_new(type);
  int root_x = 0, root_y = 0;
  gdk_window_get_root_coords(window, x, y, &root_x, &root_y);
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    event->motion.x_root = root_x;
    event->motion.y_root = root_y;
  } else {
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = root_x;
    event->button.y_root = root_y;
    event->button.button = 1;
    if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
  }
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

}  // namespace

struct PageHarness::Impl {
  std::unique_ptr<WebViewWindow> window;
  CommandHandler on_command;
  std::vector<std::string> commands;
  std::map<unsigned long, std::string> probe_answers;
  unsigned long next_probe = 0;

  void receive(Window& from, std::string_view text) {
    if (text.starts_with(kProbePrefix)) {
      text.remove_prefix(kProbePrefix.size());
      const auto colon = text.find(':');
      probe_answers[std::stoul(std::string(text.substr(0, colon)))] = std::string(text.substr(colon + 1));
      return;
    }
    commands.emplace_back(text);
    if (on_command) on_command(from, text);
  }

  // Runs the default main context (the window's loop) until done() or the time-out.
  template <typename Done>
  bool pump_until(Done done, std::chrono::milliseconds timeout) {
    bool timed_out = false;
    const guint timer = g_timeout_add(static_cast<guint>(timeout.count()), set_flag, &timed_out);
    while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
    if (!timed_out) g_source_remove(timer);
    return done();
  }

  // Runs the script (which must call `answer(text)`) and waits for its answer.
  std::optional<std::string> ask(const std::string& body, std::chrono::milliseconds timeout) {
    if (window->closing()) return std::nullopt;  // a closed page answers nothing
    const unsigned long id = ++next_probe;
    const std::string answer = "function answer(t) { external.invoke(" +
                               script_string_literal(std::string(kProbePrefix) + std::to_string(id) + ":") +
                               " + t); }";
    window->evaluate_script("(function () { " + answer + " " + body + " })()");
    if (!pump_until([&] { return probe_answers.contains(id); }, timeout)) return std::nullopt;
    return probe_answers.extract(id).mapped();
  }
};

PageHarness::PageHarness(CommandHandler on_command) : impl_(std::make_unique<Impl>()) {
  impl_->on_command = std::move(on_command);
  const auto receive = [impl = impl_.get()](Window& from, std::string_view text) { impl->receive(from, text); };
  auto opened = WebViewWindow::open(application_window_parameters(true), receive);
  // Xvfb resets itself when its last client leaves (between two test processes), and
  // refuses connections meanwhile.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !opened && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    opened = WebViewWindow::open(application_window_parameters(true), receive);
  }
  if (!opened) throw std::runtime_error("window: " + opened.error().message());
  impl_->window = std::move(*opened);
  if (!impl_->pump_until([&] { return impl_->window->page_loaded(); }, std::chrono::seconds(20))) {
    throw std::runtime_error("the page did not load");
  }
}

PageHarness::~PageHarness() = default;

Window& PageHarness::window() { return *impl_->window; }

std::vector<std::string> PageHarness::commands() const { return impl_->commands; }

void PageHarness::clear_commands() { impl_->commands.clear(); }

bool PageHarness::wait_for_command(std::string_view text, std::chrono::milliseconds timeout, std::size_t after) {
  return impl_->pump_until(
      [&] {
        const auto& commands = impl_->commands;
        for (std::size_t i = after; i < commands.size(); ++i) {
          if (commands[i] == text) return true;
        }
        return false;
      },
      timeout);
}

void PageHarness::pump(std::chrono::milliseconds duration) {
  impl_->pump_until([] { return false; }, duration);
}

bool PageHarness::closed() const { return impl_->window->destroyed(); }

bool PageHarness::wait_for_state(std::string_view state, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (eval("document.body.dataset.state") != state) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(std::chrono::milliseconds(20));
  }
  return true;
}

void PageHarness::show_settings(std::string_view json, std::string_view port) {
  window().evaluate_script(page_call("discovered", {script_string_literal(port)}));
  window().evaluate_script(page_call("connected", {script_string_literal(port)}));
  window().evaluate_script(page_call("settings", {script_string_literal(json)}));
  if (eval("document.body.dataset.state") != "settings") ADD_FAILURE() << "the page did not show the settings";
}

std::string PageHarness::eval(std::string_view expression, std::chrono::milliseconds timeout) {
  // Indirect eval: the expression runs in the page's global scope, as host calls do.
  const std::string body = "var r; try { r = String((0, eval)(" + script_string_literal(expression) +
                           ")); } catch (e) { r = 'error: ' + e; } answer(r);";
  auto answer = impl_->ask(body, timeout);
  if (!answer) {
    ADD_FAILURE() << "the page did not answer: " << expression;
    return "<no answer>";
  }
  return *answer;
}

void PageHarness::wait_for_frame(std::chrono::milliseconds timeout) {
  const auto drawn = impl_->ask(
      "requestAnimationFrame(function () { requestAnimationFrame(function () { answer('drawn'); }); });", timeout);
  if (!drawn) ADD_FAILURE() << "the page drew no frame";
}

void PageHarness::click(std::string_view selector) {
  // Where a user would click: the middle of the element, which must be visible and on top.
  // The document's own click listener runs after the element's, so its answer means the
  // element's handlers have run.
  const unsigned long clicked = ++impl_->next_probe;
  const std::string body =
      "var e = document.querySelector(" + script_string_literal(selector) +
      "); if (!e) { answer('missing'); return; }"
      " var r = e.getBoundingClientRect();"
      " if (r.width <= 0 || r.height <= 0) { answer('not visible'); return; }"
      " var x = Math.floor(r.left + r.width / 2), y = Math.floor(r.top + r.height / 2);"
      " var hit = document.elementFromPoint(x, y);"
      " if (!hit || !(hit === e || e.contains(hit))) { answer('covered'); return; }"
      " document.addEventListener('click', function () { external.invoke(" +
      script_string_literal(std::string(kProbePrefix) + std::to_string(clicked) + ":") +
      " + 'clicked'); }, { once: true, capture: false });"
      " answer(x + ',' + y);";
  const auto where = impl_->ask(body, std::chrono::seconds(5));
  int x = 0, y = 0;
  if (!where || std::sscanf(where->c_str(), "%d,%d", &x, &y) != 2) {
    ADD_FAILURE() << "cannot click " << selector << ": " << where.value_or("the page did not answer");
    return;
  }
  // The pointer's own events, handed to the toolkit as the X server's would be: moving
  // there, pressing and releasing the first button.
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(impl_->window->web_view()));
  for (const GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    send_pointer_event(target, type, x, y);
  }
  // A click that closes the window (Close) ends the page's messages, the answer included.
  const auto answered_or_closed = [&] {
    return impl_->probe_answers.contains(clicked) || impl_->window->closing();
  };
  if (!impl_->pump_until(answered_or_closed, std::chrono::seconds(5))) {
    ADD_FAILURE() << "the click on " << selector << " did not reach the page";
    return;
  }
  impl_->probe_answers.erase(clicked);
}

void PageHarness::screenshot(const std::string& path) {
  WebKitWebView* view = impl_->window->web_view();
  if (view == nullptr) {
    ADD_FAILURE() << "no window to take a screenshot of";
    return;
  }
  // WebKit draws into a surface of its own that reading the toplevel through GDK clips
  // away; its snapshot is what the window shows.
  struct Snapshot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
    GError* error = nullptr;
  } snapshot;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* taken = static_cast<Snapshot*>(data);
        taken->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &taken->error);
        taken->done = true;
      },
      &snapshot);
  if (!impl_->pump_until([&] { return snapshot.done; }, std::chrono::seconds(10))) {
    ADD_FAILURE() << "no snapshot of the page";  // the callback still owns `snapshot`: wait it out
    impl_->pump_until([&] { return snapshot.done; }, std::chrono::seconds(60));
  }
  g_autoptr(GError) error = snapshot.error;
  if (snapshot.surface == nullptr) {
    ADD_FAILURE() << "snapshot: " << (error != nullptr ? error->message : "none");
    return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  const cairo_status_t written = cairo_surface_write_to_png(snapshot.surface, path.c_str());
  cairo_surface_destroy(snapshot.surface);
  if (written != CAIRO_STATUS_SUCCESS) ADD_FAILURE() << "screenshot " << path << ": " << cairo_status_to_string(written);
}

}  // namespace vek::test
