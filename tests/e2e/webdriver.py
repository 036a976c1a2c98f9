"""A small W3C WebDriver client over HTTP (standard library only), enough to drive the application
through WebKitWebDriver: sessions, scripts, elements, window rectangles and screenshots."""

import base64
import http.client
import json

ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"

# Where the web view draws without accelerated compositing, WebKitWebDriver answers a screenshot only
# once the page paints again, which an idle page never does. For a few dozen frames the page's root
# toggles an opacity of 0.999 (no pixel changes) so that it paints while the screenshot is taken.
REPAINT_FOR_SCREENSHOT = """
const root = document.documentElement;
let frames = 0;
const step = () => {
  root.style.opacity = frames % 2 ? '0.999' : '';
  if (++frames < 60) requestAnimationFrame(step);
  else root.style.opacity = '';
};
requestAnimationFrame(step);
"""


class WebDriverError(Exception):
    def __init__(self, error, message):
        super().__init__(f"{error}: {message}")
        self.error = error


class Element:
    def __init__(self, session, element_id):
        self.session = session
        self.id = element_id

    def _path(self, suffix=""):
        return f"/element/{self.id}{suffix}"

    def click(self):
        self.session.command("POST", self._path("/click"), {})

    @property
    def text(self):
        return self.session.command("GET", self._path("/text"))

    @property
    def computed_role(self):
        return self.session.command("GET", self._path("/computedrole"))

    @property
    def computed_label(self):
        return self.session.command("GET", self._path("/computedlabel"))

    def attribute(self, name):
        return self.session.command("GET", self._path(f"/attribute/{name}"))


class Session:
    def __init__(self, host, port, capabilities, timeout=120):
        self._connection = http.client.HTTPConnection(host, port, timeout=timeout)
        value = self._request("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
        self.id = value["sessionId"]
        self.capabilities = value["capabilities"]

    def _request(self, method, path, body=None):
        payload = None if body is None else json.dumps(body).encode()
        headers = {"Content-Type": "application/json"} if payload is not None else {}
        self._connection.request(method, path, body=payload, headers=headers)
        response = self._connection.getresponse()
        data = json.loads(response.read() or b"null")
        value = data.get("value") if isinstance(data, dict) else None
        if response.status != 200:
            error = value.get("error", "unknown error") if isinstance(value, dict) else "unknown error"
            message = value.get("message", "") if isinstance(value, dict) else str(data)
            raise WebDriverError(error, message)
        return value

    def command(self, method, path, body=None):
        return self._request(method, f"/session/{self.id}{path}", body)

    def close(self):
        try:
            self._request("DELETE", f"/session/{self.id}")
        finally:
            self._connection.close()

    # Scripts run in the page as function bodies; arguments arrive as `arguments`.
    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """The last argument given to the script is its callback."""
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, name, args=None):
        """Calls the bridge; returns {"ok": result} or {"error": message}."""
        return self.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__VELLART__.invoke(arguments[0], arguments[1] ?? undefined)"
            "  .then((value) => done({ ok: value }), (error) => done({ error: String(error.message) }));",
            name,
            args,
        )

    def set_timeouts(self, script_ms=None, implicit_ms=None):
        body = {}
        if script_ms is not None:
            body["script"] = script_ms
        if implicit_ms is not None:
            body["implicit"] = implicit_ms
        self.command("POST", "/timeouts", body)

    def find_all(self, css):
        values = self.command("POST", "/elements", {"using": "css selector", "value": css})
        return [Element(self, value[ELEMENT_KEY]) for value in values]

    def find(self, css):
        value = self.command("POST", "/element", {"using": "css selector", "value": css})
        return Element(self, value[ELEMENT_KEY])

    def element_from(self, value):
        return Element(self, value[ELEMENT_KEY])

    def navigate(self, url):
        """Loads the URL and waits for the load to finish."""
        self.command("POST", "/url", {"url": url})

    def switch_to_frame(self, element=None):
        """Into the frame of an iframe element, or back to the top page with None."""
        frame = None if element is None else {ELEMENT_KEY: element.id}
        self.command("POST", "/frame", {"id": frame})

    @property
    def title(self):
        return self.command("GET", "/title")

    @property
    def url(self):
        return self.command("GET", "/url")

    @property
    def window_handles(self):
        return self.command("GET", "/window/handles")

    def window_rect(self):
        return self.command("GET", "/window/rect")

    def set_window_rect(self, width, height):
        return self.command("POST", "/window/rect", {"width": width, "height": height})

    def screenshot(self, path):
        self.execute(REPAINT_FOR_SCREENSHOT)
        data = self.command("GET", "/screenshot")
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))
