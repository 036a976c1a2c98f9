"""Finding things in the page as a person or a screen reader does (by role and accessible name, both as
WebKit's accessibility tree computes them), and real pointer and keyboard input through WebDriver."""

import time

from webdriver import ELEMENT_KEY, WebDriverError

# Candidates are narrowed in the page by tag, then confirmed with the role and name WebKit computes.
_CANDIDATES = {
    "button": "button, [role=button]",
    "heading": "h1, h2, h3, h4, h5, h6, [role=heading]",
    "textbox": "input:not([type]), input[type=text], input[type=search], textarea",
    "region": "section[aria-label], section[aria-labelledby], [role=region]",
    "dialog": "dialog[open], [role=dialog]",
    "navigation": "nav",
    "table": "table",
    "grid": "[role=grid]",
    "menu": "[role=menu]",
    "menuitem": "[role=menuitem]",
    "alert": "[role=alert]",
    "status": "[role=status]",
    "progressbar": "progress, [role=progressbar]",
    "checkbox": "input[type=checkbox], [role=checkbox]",
    "listitem": "li, [role=listitem]",
    "radio": "input[type=radio]",
    "spinbutton": "input[type=number]",
    "password": "input[type=password]",
    "group": "fieldset, [role=group]",
    "article": "article",
}

_COMPUTED_ROLES = {
    "textbox": {"textbox", "searchbox"},
    "region": {"region"},
    "alert": {"alert"},
    # WebKit gives masked and number fields the textbox role; they are found by their own selectors.
    "password": {"textbox"},
    "spinbutton": {"spinbutton", "textbox"},
}

_FIND_SCRIPT = """
const [selector, name, scopeSelector] = arguments;
const scope = scopeSelector ? document.querySelector(scopeSelector) : document;
if (!scope) return [];
// The text a name is made of: what the element holds, less what is hidden from assistive technology.
const text = (element) => {
  let found = '';
  const walk = (node) => {
    if (node.nodeType === Node.TEXT_NODE) found += node.data;
    else if (node.nodeType === Node.ELEMENT_NODE && node.getAttribute('aria-hidden') !== 'true') node.childNodes.forEach(walk);
  };
  walk(element);
  return found.replace(/\\s+/g, ' ').trim();
};
const labelled = (element) => {
  const ids = element.getAttribute('aria-labelledby');
  return ids ? ids.split(/\\s+/).map((id) => text(document.getElementById(id) || document.createElement('i'))).join(' ') : null;
};
return [...scope.querySelectorAll(selector)].filter((element) => {
  if (element.closest('[hidden], [inert]')) return false;
  if (name === null) return true;
  const fromLabel = element.labels && element.labels.length ? text(element.labels[0]) : null;
  const label = element.getAttribute('aria-label') ?? labelled(element) ?? fromLabel ?? text(element);
  return label === name;
});
"""


class Page:
    def __init__(self, session):
        self.session = session

    def all_by_role(self, role, name=None, within=None):
        values = self.session.execute(_FIND_SCRIPT, _CANDIDATES[role], name, within)
        elements = [self.session.element_from(value) for value in values]
        accepted = _COMPUTED_ROLES.get(role, {role})
        return [
            element
            for element in elements
            if element.computed_role in accepted and (name is None or element.computed_label == name)
        ]

    def by_role(self, role, name=None, within=None):
        found = self.all_by_role(role, name, within)
        if len(found) != 1:
            raise AssertionError(f"expected one {role} named {name!r}, found {len(found)}")
        return found[0]

    def wait_for(self, condition, what, seconds=20):
        """Polls the page until the condition holds (readiness, not a timing assertion)."""
        deadline = time.monotonic() + seconds
        last = None
        while time.monotonic() < deadline:
            try:
                last = condition()
                if last:
                    return last
            except AssertionError as error:
                last = error
            except WebDriverError as error:
                # An element found a moment ago has left the page: the page is changing, look again.
                if error.error != "stale element reference":
                    raise
                last = error
            time.sleep(0.05)
        raise AssertionError(f"gave up waiting for {what} (last: {last!r})")

    def wait_for_role(self, role, name=None, within=None):
        return self.wait_for(lambda: self.all_by_role(role, name, within), f"{role} {name!r}")[0]

    def settle(self):
        """Waits until the fonts are loaded and two frames have been drawn, so a screenshot shows the page."""
        self.session.execute_async(
            "const done = arguments[arguments.length - 1];"
            "document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));"
        )

    def screenshot(self, path):
        self.settle()
        self.session.screenshot(path)

    def text(self, element):
        """The element's rendered text as the page lays it out (innerText)."""
        return self.session.execute("return arguments[0].innerText;", {ELEMENT_KEY: element.id})

    def has_focus(self, element):
        return self.session.execute("return document.activeElement === arguments[0];", {ELEMENT_KEY: element.id})

    # Input

    def actions(self, *sources):
        self.session.command("POST", "/actions", {"actions": list(sources)})
        self.session.command("DELETE", "/actions")

    # GTK's double-click time (its default setting, which the test display keeps).
    DOUBLE_CLICK_SECONDS = 0.4

    def double_click(self, element):
        """Two clicks on the element that the page receives as a double click. The driver counts a click
        that comes within the double-click time of the one before as its next (a third, a fourth), and
        the page then sees no double click: the pair first waits that time out."""
        time.sleep(self.DOUBLE_CLICK_SECONDS + 0.1)
        origin = {ELEMENT_KEY: element.id}
        self.actions(
            {
                "type": "pointer",
                "id": "mouse",
                "parameters": {"pointerType": "mouse"},
                "actions": [
                    {"type": "pointerMove", "origin": origin, "x": 0, "y": 0},
                    {"type": "pointerDown", "button": 0},
                    {"type": "pointerUp", "button": 0},
                    {"type": "pointerDown", "button": 0},
                    {"type": "pointerUp", "button": 0},
                ],
            }
        )

    def press(self, *keys):
        """Presses the keys together (a chord) and releases them in reverse order."""
        down = [{"type": "keyDown", "value": key} for key in keys]
        up = [{"type": "keyUp", "value": key} for key in reversed(keys)]
        self.actions({"type": "key", "id": "keyboard", "actions": down + up})

    def type_text(self, text):
        keys = []
        for character in text:
            keys += [{"type": "keyDown", "value": character}, {"type": "keyUp", "value": character}]
        self.actions({"type": "key", "id": "keyboard", "actions": keys})


ENTER = "\ue007"
ESCAPE = "\ue00c"
TAB = "\ue004"
SHIFT = "\ue008"
SPACE = "\ue00d"
ARROW_RIGHT = "\ue014"
ARROW_UP = "\ue013"
ARROW_DOWN = "\ue015"
F10 = "\ue03a"
CONTROL = "\ue009"
BACKSPACE = "\ue003"
