/*
 * Starts WebKit's asynchronous requests and turns the end of each into one call of the asker's
 * function. The state of a request lives on the heap, travels through the C callback as its data
 * pointer and is owned by a unique_ptr from the callback's first line, so each return path frees
 * it. The requests share one cancellable, which ties them to the life of the probe.
 */
#include "demo/page_probe_gtk.hpp"

#include <cairo.h>

#include <memory>
#include <utility>

namespace vek::demo {

namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// A cancelled request belongs to a probe that is gone: nobody may be called.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

PageProbe::PageProbe(WebKitWebView* view) : view_(view), cancellable_(g_cancellable_new()) {}

// Cancelling does not wait: the callbacks may still run after the probe is gone, so they use only
// their own request and never the probe.
PageProbe::~PageProbe() { g_cancellable_cancel(cancellable_.get()); }

// The text must be a single expression, as it is placed inside `!!( )`. If an element is not there
// yet, querySelector gives null, reading `.textContent` of it throws, and the answer is false. A
// syntax error is not caught by the `try`; it arrives as none.
void PageProbe::ask(std::string_view expression, std::function<void(std::optional<bool>)> answer) {
  struct AskRequest {
    std::function<void(std::optional<bool>)> callback;
  };
  // Any error inside the page is an answer too: "not yet".
  const std::string script = "(function () { try { return !!(" + std::string(expression) +
                             "); } catch (e) { return false; } })()";
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<AskRequest> request(static_cast<AskRequest*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // Must come before the callback, whose captures may point to objects already destroyed.
        if (cancelled(error)) return;
        request->callback(value != nullptr ? std::optional<bool>(jsc_value_to_boolean(value)) : std::nullopt);
      },
      new AskRequest{std::move(answer)});
}

void PageProbe::picture(std::filesystem::path file, std::function<void(std::optional<std::string>)> done) {
  struct PictureRequest {
    std::filesystem::path file;
    std::function<void(std::optional<std::string>)> done;
  };
  // WebKit draws into a surface of its own; its snapshot is exactly what the window shows.
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<PictureRequest> request(static_cast<PictureRequest*>(data));
        g_autoptr(GError) error = nullptr;
        const SurfacePtr surface(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
        if (cancelled(error)) return;
        // The surface decides success; the error only supplies the wording.
        if (!surface) {
          request->done(std::string("no picture of the page: ") + (error != nullptr ? error->message : "unknown"));
          return;
        }
        // Writes the file before returning, so it is complete when `done` hears of success.
        const cairo_status_t written = cairo_surface_write_to_png(surface.get(), request->file.c_str());
        if (written != CAIRO_STATUS_SUCCESS) {
          request->done("cannot write " + request->file.string() + ": " + cairo_status_to_string(written));
          return;
        }
        request->done(std::nullopt);
      },
      new PictureRequest{std::move(file), std::move(done)});
}

}  // namespace vek::demo
