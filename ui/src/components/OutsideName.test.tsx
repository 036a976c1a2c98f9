import { render, screen } from "@testing-library/react";
import { OutsideName } from "./OutsideName";

describe("OutsideName", () => {
  it("draws control and override characters as muted escapes, never as the characters", () => {
    const { container } = render(
      <button type="button">
        <OutsideName name={"evil\u202Etxt.exe\u0007"} />
      </button>,
    );
    const button = screen.getByRole("button", { name: "evil\\u202Etxt.exe\\u0007" });
    expect(button.textContent).not.toContain("\u202E");
    expect(button.textContent).not.toContain("\u0007");
    const escapes = [...container.querySelectorAll(".outside-escape")].map((element) => element.textContent);
    expect(escapes).toEqual(["\\u202E", "\\u0007"]);
  });

  it("draws markup in a name as text", () => {
    const { container } = render(<OutsideName name="<img src=x onerror=alert(1)>" />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe("<img src=x onerror=alert(1)>");
  });
});
