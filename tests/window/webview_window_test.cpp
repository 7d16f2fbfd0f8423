// The window's own loop: how it ends, and work posted to it from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/script_syntax.hpp"
#include "support/x11_client.hpp"
#include "window/gtk/webview_window.hpp"
#include "host/application_window.hpp"
#include "support/window_thread_link.hpp"

// Last: Xlib's macros (None, Bool) would break the test framework's headers.
#include <gdk/gdkx.h>

namespace vek::test {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<WebViewWindow> open_window(WebViewWindow::CommandCallback on_command) {
  // Xvfb resets itself when its last client leaves (between two test processes), and
  // refuses connections meanwhile.
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !gtk_init_check(nullptr, nullptr) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  auto opened = WebViewWindow::open(application_window_parameters(true), std::move(on_command));
  if (!opened) {
    ADD_FAILURE() << opened.error().message();
    return nullptr;
  }
  return std::move(*opened);
}

// The web inspector would let whoever sits at the window send the device any command: the
// window users get has none, unless VEK_WEB_INSPECTOR=1 asks for it (or the build is a
// debug build, which the tests never are).
TEST(WebViewWindow, OffersTheWebInspectorOnlyWhenAskedFor) {
  const struct {
    const char* asked;
    bool offered;
  } cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", true}};
  for (const auto& c : cases) {
    if (c.asked != nullptr) {
      ::setenv("VEK_WEB_INSPECTOR", c.asked, 1);
    } else {
      ::unsetenv("VEK_WEB_INSPECTOR");
    }
    auto window = open_window([](Window&, std::string_view) {});
    ASSERT_TRUE(window);
    EXPECT_EQ(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(window->web_view())) == TRUE,
              c.offered)
        << (c.asked != nullptr ? c.asked : "(not set)");
  }
  ::unsetenv("VEK_WEB_INSPECTOR");
}

// Ends a hung loop so that a failing test fails instead of hanging.
class Watchdog {
 public:
  Watchdog(WebViewWindow& window, std::chrono::milliseconds limit)
      : window_(window), source_(g_timeout_add(static_cast<guint>(limit.count()), fire, this)) {}
  ~Watchdog() {
    if (!fired_) g_source_remove(source_);
  }

 private:
  static gboolean fire(gpointer self) {
    auto* watchdog = static_cast<Watchdog*>(self);
    watchdog->fired_ = true;
    ADD_FAILURE() << "the window's loop did not end in time";
    watchdog->window_.close();
    return G_SOURCE_REMOVE;
  }
  WebViewWindow& window_;
  guint source_;
  bool fired_ = false;
};

// Close from the page, and whoever works for the window is told first, once.
TEST(WebViewWindow, CloseFromThePageEndsTheLoopAndSaysSoFirst) {
  AppState state;
  std::vector<std::string> received;
  int told_closing = 0;
  auto window = open_window([&](Window& window, std::string_view text) {
    received.emplace_back(text);
    if (text == "discover") {
      // What the Close button does, followed by a command the page sends too late.
      window.evaluate_script("external.invoke('close'); external.invoke('connect:/dev/late')");
      return;
    }
    test::run_on_window_thread(window, state, text);
  });
  ASSERT_TRUE(window);
  window->when_closing([&] {
    ++told_closing;
    EXPECT_FALSE(window->destroyed()) << "told after the window went";
  });
  Watchdog watchdog(*window, 20s);
  EXPECT_TRUE(window->run());
  EXPECT_EQ(told_closing, 1);
  EXPECT_TRUE(window->destroyed());
  EXPECT_EQ(received, (std::vector<std::string>{"discover", "close"}));
  EXPECT_FALSE(window->run());  // it opens once only
}

TEST(WebViewWindow, PostedWorkRunsOnTheWindowThreadInPostingOrderWithScriptsAvailable) {
  constexpr int kCount = 200;
  std::vector<int> ran;
  std::vector<std::string> received;
  std::atomic<bool> all_ran_on_window_thread = true;
  const auto window_thread = std::this_thread::get_id();
  std::shared_ptr<WindowPoster> poster;
  std::thread sender;
  auto window = open_window([&](Window& window, std::string_view text) {
    received.emplace_back(text);
    if (text == "discover") {
      poster = window.cross_thread_handle();
      sender = std::thread([&, poster = poster] {
        for (int i = 0; i < kCount; ++i) {
          const bool accepted = poster->post([&, i](Window& on) {
            if (std::this_thread::get_id() != window_thread) all_ran_on_window_thread = false;
            ran.push_back(i);
            on.evaluate_script("external.invoke('posted:" + std::to_string(i) + "')");
          });
          EXPECT_TRUE(accepted);
        }
      });
    }
    if (text == "posted:" + std::to_string(kCount - 1)) window.close();
  });
  ASSERT_TRUE(window);
  Watchdog watchdog(*window, 20s);
  EXPECT_TRUE(window->run());
  sender.join();
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(received[static_cast<std::size_t>(i) + 1], "posted:" + std::to_string(i));
  }
  EXPECT_TRUE(all_ran_on_window_thread);
  // Once the window is gone, a post is refused and its work never runs.
  bool ran_late = false;
  EXPECT_FALSE(poster->post([&](Window&) { ran_late = true; }));
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(ran_late);
}

TEST(WebViewWindow, ThreadsPostingThroughTheTeardownAreRefusedAndNothingLeaks) {
  constexpr int kThreads = 4;
  std::atomic<int> accepted = 0, refused_then_accepted = 0;
  int ran = 0;
  auto token = std::make_shared<int>(0);  // every posted work item holds a copy
  std::vector<std::thread> posters;
  std::vector<std::vector<int>> order(kThreads);
  const auto window_thread = std::this_thread::get_id();
  bool off_thread = false;
  auto window = open_window([&](Window& window, std::string_view text) {
    if (text != "discover" || !posters.empty()) return;
    for (int t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t, handle = window.cross_thread_handle()] {
        for (int i = 0;; ++i) {
          const bool ok = handle->post([&, t, i, token](Window& on) {
            ++ran;
            off_thread |= std::this_thread::get_id() != window_thread;
            order[static_cast<std::size_t>(t)].push_back(i);
            if (t == 0 && i == 3000) on.close();  // closed by posted work, mid-stream
          });
          if (!ok) {
            if (handle->post([token](Window&) {})) ++refused_then_accepted;
            return;
          }
          ++accepted;
          if (i % 64 == 0) std::this_thread::yield();
        }
      });
    }
  });
  ASSERT_TRUE(window);
  Watchdog watchdog(*window, 30s);
  EXPECT_TRUE(window->run());
  for (auto& poster : posters) poster.join();
  ASSERT_EQ(posters.size(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(refused_then_accepted, 0);
  EXPECT_GT(ran, 3000);
  EXPECT_LE(ran, accepted);
  EXPECT_FALSE(off_thread);
  for (const auto& from_one_thread : order) {
    for (std::size_t i = 0; i < from_one_thread.size(); ++i) EXPECT_EQ(from_one_thread[i], static_cast<int>(i));
  }
  window.reset();
  EXPECT_EQ(token.use_count(), 1) << "work that never ran must still be released";
}

TEST(WebViewWindow, ClosingByTheWindowManagerEndsTheLoopOnceTheRunningCommandHasFinished) {
  X11Client window_manager;
  bool command_finished = false;
  std::vector<std::string> received;
  auto window = open_window([&](Window& window, std::string_view text) {
    received.emplace_back(text);
    if (text != "discover") return;
    // The close button pressed while a command is busy (as a device request would be).
    auto& web_view_window = static_cast<WebViewWindow&>(window);
    window_manager.request_close(gdk_x11_window_get_xid(gtk_widget_get_window(web_view_window.gtk_window())));
    std::this_thread::sleep_for(300ms);
    window.evaluate_script("external.invoke('after the close request')");
    command_finished = !web_view_window.destroyed();
  });
  ASSERT_TRUE(window);
  Watchdog watchdog(*window, 20s);
  auto returned = window->run();
  EXPECT_TRUE(command_finished);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(window->destroyed());
  EXPECT_EQ(received.front(), "discover");
}

}  // namespace
}  // namespace vek::test
