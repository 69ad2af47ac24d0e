"""The ad page as the game's pane shows it: a page with links, served on the loopback interface
by a server of the test's own, on a port the system picks (so that no other test's fixed port
is taken). The page reloads itself once after it first arrives, as a page may: the pane must
not take the focus on either load.

Qt WebEngine 6.4 puts the page's document on the bus but not what is in it (no link, no focus
event from inside the page), so the page itself tells which of its links has the focus: it asks
the server for /focus/<the link's text> whenever one gets it (focused_links).

    with AdSite() as site:
        Program(extra_args=[f"--ad-page={site.url}", ...])
        wait_for(site.reloaded, 60)
"""

import http.server
import threading
import urllib.parse

# The links a player tabs through inside the pane, in the page's order.
LINKS = ("Word of the day", "More words")

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>QEX ad</title>
<style>body { margin: 0; font: 14px sans-serif; } a { margin-right: 12px; }</style></head>
<body><p>Learn a word a day.
<a href="/word.htm">LINK0</a><a href="/more.htm">LINK1</a></p>
<script>
document.addEventListener("focusin", event => {
  const link = event.target.closest && event.target.closest("a");
  if (link)
    fetch("/focus/" + encodeURIComponent(link.textContent), {cache: "no-store"});
});
if (!location.search)
  setTimeout(() => location.replace(location.pathname + "?again"), 300);
</script></body></html>
""".replace("LINK0", LINKS[0]).replace("LINK1", LINKS[1]).encode()


class _Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802 - the library's name
        self.server.requests.append(self.path)
        if self.path.split("?")[0] == "/qexAD.htm":
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(PAGE)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(PAGE)
        elif self.path.startswith("/focus/"):
            self.server.focused.append(urllib.parse.unquote(self.path[len("/focus/"):]))
            self.send_response(204)
            self.end_headers()
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


class AdSite:
    def __init__(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self.server.requests = []
        self.server.focused = []
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/qexAD.htm"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        return False

    @property
    def requests(self):
        return list(self.server.requests)

    @property
    def focused_links(self):
        """The texts of the page's links that got the focus, in order."""
        return list(self.server.focused)

    def reloaded(self):
        """Whether the page has been asked for again after its first load."""
        return "/qexAD.htm?again" in self.server.requests
