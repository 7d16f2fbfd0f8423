// Serves the browser edition's folder on this machine alone (127.0.0.1), with the headers
// its page needs: each file's type (the module is compiled as it streams in only as
// application/wasm), and a content security policy that lets the page fetch nothing from
// anywhere but its own origin, and be framed by no other site.
//   node scripts/serve-web.mjs FOLDER [PORT]      (PORT 0: any free one)
// Prints "Open http://127.0.0.1:PORT/" once it listens.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";

const [folder, port = "8470"] = process.argv.slice(2);
if (folder === undefined) {
  console.error("usage: node scripts/serve-web.mjs FOLDER [PORT]");
  process.exit(2);
}
const root = path.resolve(folder);
const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
};
// The page's own script and styles are inline, and the host's calls into it are script
// text it evaluates, as the desktop's window does; everything it loads comes from here.
const policy = [
  "default-src 'self'",
  "script-src 'self' 'unsafe-inline' 'unsafe-eval' 'wasm-unsafe-eval'",
  "style-src 'self' 'unsafe-inline'",
  "frame-ancestors 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

const server = createServer(async (request, response) => {
  const address = new URL(request.url, "http://127.0.0.1");
  const wanted = decodeURIComponent(address.pathname).replace(/\/$/, "/index.html");
  const file = path.resolve(root, "." + wanted);
  const type = types[path.extname(file)];
  // Only what lies in the folder, and only the kinds of file the edition is made of.
  const inside = file === root || file.startsWith(root + path.sep);
  if (!inside || type === undefined || (request.method !== "GET" && request.method !== "HEAD")) {
    response.writeHead(404).end();
    return;
  }
  try {
    const body = await readFile(file);
    response.writeHead(200, {
      "Content-Type": type,
      "Content-Security-Policy": policy,
      "X-Content-Type-Options": "nosniff",
      "Cache-Control": "no-cache",
    });
    response.end(request.method === "HEAD" ? undefined : body);
  } catch {
    response.writeHead(404).end();
  }
});
server.listen(Number(port), "127.0.0.1", () => {
  console.log(`Open http://127.0.0.1:${server.address().port}/`);
});
