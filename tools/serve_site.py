#!/usr/bin/env python3
"""Serves one folder, the browser version's site, on 127.0.0.1 for trying it and for its tests.

Files only (no folder listings), each with its media type (the .wasm as application/wasm, the web app
manifest as application/manifest+json), revalidated on every use so a rebuilt file is never taken from
a browser's cache, and with cross-origin isolation, under which the page runs the show in a Web
Worker (--no-isolation leaves it out, as a host that cannot set headers does: the page then runs
the show on its own thread). --policy adds the strict security policy the page is written for. The
first line printed names the port (0 lets the system pick one).
"""
import argparse
import functools
import http.server
import sys

STRICT_POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"
MEDIA_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".wav": "audio/wav",
}


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {"": "application/octet-stream", **MEDIA_TYPES}
    policy = None
    isolation = True

    def list_directory(self, path):
        self.send_error(404, "No listing")
        return None

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        # Same-origin files only, which lets the page share memory with its worker (SharedArrayBuffer).
        if self.isolation:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        if self.policy:
            self.send_header("Content-Security-Policy", self.policy)
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--policy", action="store_true", help="send " + STRICT_POLICY)
    parser.add_argument("--no-isolation", action="store_true",
                        help="send no Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy")
    parser.add_argument("--quiet", action="store_true", help="do not log each request")
    args = parser.parse_args()
    handler = type("Handler", (SiteHandler,), {"policy": STRICT_POLICY if args.policy else None,
                                               "isolation": not args.no_isolation})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                             functools.partial(handler, directory=args.folder))
    server.verbose = not args.quiet
    print(f"Serving {args.folder} on 127.0.0.1 port {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
