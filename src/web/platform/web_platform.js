// The VEK utility's platform in the browser: the JavaScript side of its host, as window/gtk
// is the desktop's. It stays thin: Web Serial's ports (open, read, write, close), the list of
// ports the browser has granted this page and its connect and disconnect events, the page in
// its frame (external.invoke and the page calls), and one timer. What is asked of the VEK,
// what the page is told and every sentence are the C++'s, in the module (vek.js, vek.wasm).
"use strict";

(function () {
  var frame = document.getElementById("vek-page");
  var module = null;
  // The granted ports by the number the host knows them by; a port object keeps its number
  // for as long as the browser keeps the object (a replugged device is a new one).
  var ports = new Map();
  var numbers = new WeakMap();
  var next_number = 1;
  var page_calls = [];
  var timer = null;
  var stopped = false;

  function number_of(port) {
    if (!numbers.has(port)) numbers.set(port, next_number++);
    return numbers.get(port);
  }

  // The page's frame runs the page calls once the page's script is there; calls made before
  // wait for it.
  function page_ready() {
    return frame.contentWindow !== null && frame.contentWindow.vek !== undefined;
  }
  function flush_page_calls() {
    while (page_calls.length > 0 && page_ready()) frame.contentWindow.eval(page_calls.shift());
  }

  function with_bytes(bytes, use) {
    var at = module._malloc(Math.max(1, bytes.length));
    module.HEAPU8.set(bytes, at);
    try {
      use(at, bytes.length);
    } finally {
      module._free(at);
    }
  }

  function list_ports() {
    if (stopped) return Promise.resolve();
    return navigator.serial.getPorts().then(function (granted) {
      var listed = new Map();
      granted.forEach(function (port) {
        var number = number_of(port);
        listed.set(number, ports.get(number) || { port: port, open: false, reader: null, writing: Promise.resolve() });
      });
      ports = listed;
      var ids = [], vendors = [], products = [];
      granted.forEach(function (port) {
        var info = port.getInfo();
        ids.push(number_of(port));
        vendors.push(info.usbVendorId === undefined ? -1 : info.usbVendorId);
        products.push(info.usbProductId === undefined ? -1 : info.usbProductId);
      });
      var arrays = [ids, vendors, products].map(function (values) {
        var at = module._malloc(Math.max(1, values.length) * 4);
        module.HEAP32.set(values, at / 4);
        return at;
      });
      module._vek_ports_granted(arrays[0], arrays[1], arrays[2], ids.length);
      arrays.forEach(function (at) { module._free(at); });
    });
  }

  // Reads until the port is closed or lost. A read error the port survives (a framing or
  // parity error, a break) leaves it readable, and the next read goes on; one it does not
  // (the device lost) leaves it unreadable.
  function read(number, entry) {
    if (!entry.open || entry.port.readable === null) return;
    var reader = entry.port.readable.getReader();
    entry.reader = reader;
    function next() {
      return reader.read().then(function (result) {
        if (result.done) return;
        with_bytes(result.value, function (at, size) { module._vek_received(number, at, size); });
        return next();
      });
    }
    next().catch(function (error) {
      console.log("Read from port " + number + " failed: " + error);
    }).then(function () {
      reader.releaseLock();
      entry.reader = null;
      if (!entry.open) return;
      if (entry.port.readable === null) {
        entry.open = false;
        entry.port.close().catch(function () {});
        module._vek_port_lost(number);
      } else {
        read(number, entry);
      }
    });
  }

  var platform = {
    open_port: function (number) {
      var entry = ports.get(number);
      if (entry === undefined) {
        module._vek_port_opened(number, 0);
        return;
      }
      entry.port.open({ baudRate: 115200, dataBits: 8, stopBits: 1, parity: "none", flowControl: "none" })
        .then(function () {
          entry.open = true;
          // The open raised DTR and RTS: they go down at once (a pseudo-terminal has no such
          // lines and refuses, which is harmless).
          entry.port.setSignals({ dataTerminalReady: false, requestToSend: false }).catch(function () {});
          module._vek_port_opened(number, 1);
          read(number, entry);
        }, function (error) {
          console.log("Port " + number + " cannot be opened: " + error);
          module._vek_port_opened(number, 0);
        });
    },
    // One write after the other, each whole.
    write_port: function (number, bytes) {
      var entry = ports.get(number);
      if (entry === undefined || !entry.open || entry.port.writable === null) return;
      entry.writing = entry.writing.then(function () {
        if (!entry.open || entry.port.writable === null) return;
        var writer = entry.port.writable.getWriter();
        return writer.write(bytes).catch(function (error) {
          console.log("Write to port " + number + " failed: " + error);
        }).then(function () { writer.releaseLock(); });
      });
    },
    close_port: function (number) {
      var entry = ports.get(number);
      if (entry === undefined || !entry.open) return;
      entry.open = false;
      var reading = entry.reader !== null ? entry.reader.cancel().catch(function () {}) : Promise.resolve();
      Promise.all([reading, entry.writing]).then(function () { return entry.port.close(); }).catch(function () {});
    },
    call_page: function (script) {
      page_calls.push(script);
      flush_page_calls();
    },
    wake_after: function (ms) {
      clearTimeout(timer);
      timer = setTimeout(function () {
        if (!stopped) module._vek_wake();
      }, Math.max(0, ms));
    },
    // Only in the click that asked for it: the browser opens its chooser for a person's
    // action alone. The port chosen is granted, and listed with the others.
    choose_port: function (filters) {
      navigator.serial.requestPort({ filters: filters }).then(list_ports, function (error) {
        console.log("No port chosen: " + error);
      });
    },
    close_page: function (said) {
      stopped = true;
      clearTimeout(timer);
      ports.forEach(function (entry, number) { platform.close_port(number); });
      window.close();
      // A tab the user opened stays open: it says that the port is free.
      var closed = frame.contentDocument;
      closed.body.replaceChildren();
      var line = closed.createElement("p");
      line.setAttribute("role", "status");
      line.textContent = said;
      closed.body.appendChild(line);
    },
    stop: function (message) {
      stopped = true;
      clearTimeout(timer);
      console.error(message);
    }
  };

  // The browser's language, where a catalog is there for it; English otherwise.
  function catalog_for(languages, available) {
    for (var i = 0; i < languages.length; ++i) {
      var tag = languages[i].toLowerCase().replace("_", "-");
      var wanted = [tag, tag.split("-")[0]];
      for (var j = 0; j < wanted.length; ++j) {
        if (available.indexOf(wanted[j]) >= 0) return wanted[j];
        if (wanted[j] === "en") return null;
      }
    }
    return null;
  }

  function fetch_json(address) {
    return fetch(address, { credentials: "same-origin" }).then(function (response) {
      if (!response.ok) throw new Error(address + ": " + response.status);
      return response.text();
    });
  }

  // The page in its frame, with external.invoke in it before its script runs.
  function show_page() {
    window.vek_invoke = function (text) {
      if (!stopped) module.ccall("vek_command", null, ["string"], [String(text)]);
    };
    var bridge = "<script>window.external = { invoke: function (text) { parent.vek_invoke(String(text)); } };</script>";
    var page = module.UTF8ToString(module._vek_page());
    frame.addEventListener("load", flush_page_calls);
    frame.srcdoc = page.replace("<head>", "<head>" + bridge);
    document.documentElement.lang = frame.srcdoc.match(/<html lang="([^"]*)"/)[1];
  }

  var has_serial = "serial" in navigator;
  var on_linux = /linux/i.test(navigator.userAgentData ? navigator.userAgentData.platform : navigator.platform);
  createVekModule({
    print: function (line) { console.log(line); },
    printErr: function (line) { console.error(line); }
  }).then(function (loaded) {
    module = loaded;
    module.vekPlatform = platform;
    return fetch_json("catalogs/languages.json").then(JSON.parse).then(function (available) {
      var language = catalog_for(navigator.languages || [navigator.language], available);
      if (language === null) return;
      return fetch_json("catalogs/" + language + ".json").then(function (catalog) {
        module.ccall("vek_use_catalog", "number", ["string"], [catalog]);
      });
    }).catch(function (error) {
      console.log("The sentences stay in English: " + error);
    });
  }).then(function () {
    module._vek_start(on_linux ? 1 : 0, has_serial ? 1 : 0);
    if (has_serial) {
      navigator.serial.addEventListener("connect", list_ports);
      navigator.serial.addEventListener("disconnect", list_ports);
      return list_ports();
    }
  }).then(show_page);
})();
