"""An accessibility check of what the page shows now: axe-core (from the front end's npm packages) is
injected into the page through WebDriver and run on the whole document. Serious and critical
violations fail the test with each rule, its help text and the elements it names."""

import os

from harness import REPOSITORY

AXE_SCRIPT = os.path.join(REPOSITORY, "ui/node_modules/axe-core/axe.min.js")
FAILING_IMPACTS = ("serious", "critical")

_RUN = """
const done = arguments[arguments.length - 1];
window.axe
  .run(document, { resultTypes: ['violations'] })
  .then(
    (results) => done({ violations: results.violations.map((rule) => ({
      id: rule.id,
      impact: rule.impact,
      help: rule.help,
      nodes: rule.nodes.map((node) => ({ target: node.target.join(' '), summary: node.failureSummary })),
    })) }),
    (error) => done({ error: String(error && error.message || error) }),
  );
"""

_axe_source = None


def _axe_source_text():
    global _axe_source
    if _axe_source is None:
        with open(AXE_SCRIPT, encoding="utf-8") as file:
            _axe_source = file.read()
    return _axe_source


def axe_violations(session):
    """The page's violations of every impact, injecting axe-core first when this page lacks it."""
    if not session.execute("return typeof window.axe === 'object';"):
        session.execute(_axe_source_text())
    answer = session.execute_async(_RUN)
    if "error" in answer:
        raise AssertionError(f"axe-core could not run: {answer['error']}")
    return answer["violations"]


def describe(violations):
    lines = []
    for rule in violations:
        lines.append(f"{rule['id']} ({rule['impact']}): {rule['help']}")
        for node in rule["nodes"]:
            summary = " ".join((node["summary"] or "").split())
            lines.append(f"    {node['target']}: {summary}")
    return "\n".join(lines)


def assert_no_serious_axe_violations(session, label):
    """Fails with a readable list when axe-core finds a serious or critical violation; `label` names
    the view, dialog and theme that were checked."""
    failing = [rule for rule in axe_violations(session) if rule["impact"] in FAILING_IMPACTS]
    if failing:
        raise AssertionError(f"accessibility violations in {label}:\n{describe(failing)}")
