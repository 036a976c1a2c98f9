/*
 * Replays drag signals against a fresh DraggedPaths and checks which file paths the drop hands
 * over. Each table row holds a function that makes its moved, received and left calls in a set
 * order, with the paths that take_for_drop() must return afterwards. Two drag ids let a row switch
 * from one drag to another, which is where old paths could end up in the wrong drop.
 */
#include <shell/dragged_paths.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vellart::shell {
namespace {

    using Paths = std::vector<std::string>;

    // Two drags, told apart by their contexts as GTK's signals name them.
    int const first_context = 0;
    // Both constants hold 0, but the ids are their addresses, and two distinct objects have
    // distinct addresses.
    int const second_context = 0;
    DraggedPaths::DragId const FIRST = &first_context;
    DraggedPaths::DragId const SECOND = &second_context;

    // The signals of one or two drags as GTK sends them, and what the drop at the end sends to the page.
    TEST(DraggedPaths, ADropSendsOnlyThePathsOfTheDragDropped)
    {
        struct Case
        {
            char const* name;
            std::function<void(DraggedPaths&)> signals;
            Paths dropped;
        };
        std::vector<Case> const cases {
            { "files dropped",
                [](DraggedPaths& drag) {
                    drag.moved(FIRST);
                    drag.received(FIRST, { "/home/u/a.zip", "/home/u/b.tar" });
                    drag.moved(FIRST);
                },
                { "/home/u/a.zip", "/home/u/b.tar" } },
            { "files dragged out of the window, then text dropped",
                [](DraggedPaths& drag) {
                    drag.moved(FIRST);
                    drag.received(FIRST, { "/home/u/a.zip" });
                    drag.left();
                    // The second drag gets no received() call, so the empty result shows that the
                    // first drag's path is gone.
                    drag.moved(SECOND);
                },
                {} },
            { "files whose leave never came, then a link dropped",
                [](DraggedPaths& drag) {
                    drag.moved(FIRST);
                    drag.received(FIRST, { "/home/u/a.zip" });
                    // Without a left() in between, the new id is the first sign that another drag
                    // has begun.
                    drag.moved(SECOND);
                    drag.received(SECOND, {});
                },
                {} },
            { "files whose URIs arrive before the first motion",
                [](DraggedPaths& drag) {
                    drag.received(SECOND, { "/home/u/c.tgz" });
                    // The first motion must keep paths that already arrived under the same id.
                    drag.moved(SECOND);
                },
                { "/home/u/c.tgz" } },
            { "files that left and came back",
                [](DraggedPaths& drag) {
                    drag.moved(FIRST);
                    drag.received(FIRST, { "/home/u/a.zip" });
                    drag.left();
                    drag.moved(FIRST);
                    drag.received(FIRST, { "/home/u/a.zip" });
                },
                { "/home/u/a.zip" } },
        };
        for (auto const& [name, signals, dropped] : cases) {
            SCOPED_TRACE(name);
            DraggedPaths drag;
            signals(drag);
            EXPECT_EQ(drag.take_for_drop(), dropped);
            // A second drop with nothing dragged since sends nothing.
            drag.moved(SECOND);
            // After the c.tgz row SECOND is the same id again, so no change of drag can clear the
            // paths: the take itself has to.
            EXPECT_EQ(drag.take_for_drop(), Paths {});
        }
    }

} // namespace
} // namespace vellart::shell
