// The browser's platform as the WebHost sees it, and the functions its JavaScript calls:
// the one place where C++ and the page's script meet (web_platform.js is the other side).
#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/application_page.hpp"
#include "device/usb_identities.hpp"
#include "text/given_catalog.hpp"
#include "text/sentences.hpp"
#include "web/browser_platform.hpp"
#include "web/web_host.hpp"

// What the C++ asks of the browser, each forwarded to the platform object that
// web_platform.js hands the module as Module.vekPlatform.
EM_JS(void, js_open_port, (int id), { Module.vekPlatform.open_port(id); });
EM_JS(void, js_write_port, (int id, const std::uint8_t* bytes, int size),
      { Module.vekPlatform.write_port(id, HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, js_close_port, (int id), { Module.vekPlatform.close_port(id); });
EM_JS(void, js_call_page, (const char* script), { Module.vekPlatform.call_page(UTF8ToString(script)); });
EM_JS(void, js_wake_after, (double ms), { Module.vekPlatform.wake_after(ms); });
EM_JS(void, js_choose_port, (const char* filters),
      { Module.vekPlatform.choose_port(JSON.parse(UTF8ToString(filters))); });
EM_JS(void, js_close_page, (const char* said), { Module.vekPlatform.close_page(UTF8ToString(said)); });
EM_JS(void, js_stop, (const char* message), { Module.vekPlatform.stop(UTF8ToString(message)); });

namespace vek {
namespace {

// The bridge's USB identities as Web Serial's filters take them.
std::string usb_filters() {
  std::string filters = "[";
  for (const UsbIdentity& identity : kVekUsbIdentities) {
    if (filters.size() > 1) filters += ",";
    filters += "{\"usbVendorId\":" + std::to_string(identity.vendor_id) +
               ",\"usbProductId\":" + std::to_string(identity.product_id) + "}";
  }
  return filters + "]";
}

class EmscriptenPlatform final : public BrowserPlatform {
 public:
  Clock::time_point now() const override { return Clock::now(); }
  void open_port(int id) override { js_open_port(id); }
  void write_port(int id, std::span<const std::uint8_t> bytes) override {
    js_write_port(id, bytes.data(), static_cast<int>(bytes.size()));
  }
  void close_port(int id) override { js_close_port(id); }
  void call_page(std::string_view script) override { js_call_page(std::string(script).c_str()); }
  void wake_at(Clock::time_point at) override {
    js_wake_after(std::chrono::duration<double, std::milli>(at - Clock::now()).count());
  }
  void choose_port() override { js_choose_port(usb_filters().c_str()); }
  void close_page() override { js_close_page(sentence(Sentence::web_closed).c_str()); }
  void stop(std::string_view message) override { js_stop(std::string(message).c_str()); }
};

EmscriptenPlatform platform;
std::unique_ptr<WebHost> host;
std::string page;

}  // namespace
}  // namespace vek

extern "C" {

// The catalog for the browser's language, before the page is asked for; 0 when the text
// is no catalog (the sentences stay English).
EMSCRIPTEN_KEEPALIVE int vek_use_catalog(const char* json) { return vek::use_catalog(json).has_value() ? 1 : 0; }

// The page, with its sentences in the catalog's language.
EMSCRIPTEN_KEEPALIVE const char* vek_page() {
  vek::page = vek::application_page({});
  return vek::page.c_str();
}

EMSCRIPTEN_KEEPALIVE void vek_start(int on_linux, int has_serial) {
  const vek::WebHostSetup setup{.on_linux = on_linux != 0, .has_serial = has_serial != 0};
  vek::host = std::make_unique<vek::WebHost>(vek::platform, setup);
}

EMSCRIPTEN_KEEPALIVE void vek_command(const char* text) { vek::host->command(text); }

// The granted ports, as three arrays of `count`: their ids, and their USB vendor and product
// identifiers (-1 where getInfo() gives none).
EMSCRIPTEN_KEEPALIVE void vek_ports_granted(const int* ids, const int* vendors, const int* products, int count) {
  std::vector<vek::BrowserPort> ports;
  for (int i = 0; i < count; ++i) {
    vek::BrowserPort port{.id = ids[i]};
    if (vendors[i] >= 0) port.vendor_id = static_cast<std::uint16_t>(vendors[i]);
    if (products[i] >= 0) port.product_id = static_cast<std::uint16_t>(products[i]);
    ports.push_back(port);
  }
  vek::host->ports_granted(std::move(ports));
}

EMSCRIPTEN_KEEPALIVE void vek_port_opened(int id, int opened) { vek::host->port_opened(id, opened != 0); }

EMSCRIPTEN_KEEPALIVE void vek_received(int id, const std::uint8_t* bytes, int size) {
  vek::host->received(id, std::span(bytes, static_cast<std::size_t>(size)));
}

EMSCRIPTEN_KEEPALIVE void vek_port_lost(int id) { vek::host->port_lost(id); }

EMSCRIPTEN_KEEPALIVE void vek_wake() { vek::host->wake(); }

}  // extern "C"
