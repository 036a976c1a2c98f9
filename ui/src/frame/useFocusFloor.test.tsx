import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useRef, useState } from "react";
import { useFocusFloor } from "./useFocusFloor";

function Window() {
  const frame = useRef<HTMLDivElement>(null);
  useFocusFloor(frame);
  const [shown, setShown] = useState(true);
  return (
    <div ref={frame}>
      <main>
        <div role="grid" aria-label="Rows" tabIndex={0} />
        {shown && (
          <button type="button" onClick={() => setShown(false)}>
            Queue it
          </button>
        )}
        <button type="button">Stays</button>
      </main>
    </div>
  );
}

describe("the focus floor", () => {
  it("lands the focus on the view's grid when the focused button goes away", async () => {
    render(<Window />);
    const button = screen.getByRole("button", { name: "Queue it" });
    button.focus();
    fireEvent.click(button);
    await waitFor(() => expect(screen.getByRole("grid", { name: "Rows" })).toHaveFocus());
  });

  it("leaves a focus given up on purpose where it went", async () => {
    render(<Window />);
    const stays = screen.getByRole("button", { name: "Stays" });
    stays.focus();
    stays.blur();
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(document.body).toHaveFocus();
  });
});
