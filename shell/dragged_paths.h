// The local paths of the files being dragged over the window, kept from the moment GTK hands them over
// (while the drag moves) until the drop. They belong to one drag only: a new drag or a drag that left
// the window forgets them, so that a later drop of text or a link can never send an earlier drag's files.
#pragma once

#include <string>
#include <vector>

namespace vellart::shell {

class DraggedPaths
{
public:
    // The drag is named by its context, only ever compared.
    using DragId = void const*;

    // A drag moves over the window. A drag other than the current one starts with no paths.
    void moved(DragId drag);
    // The drag's URIs arrived; `paths` are those of them that are local files.
    void received(DragId drag, std::vector<std::string> paths);
    // The drag left the window without a drop.
    void left();
    // The drag was dropped: its paths, which are forgotten.
    std::vector<std::string> take_for_drop();

private:
    void start(DragId drag);

    DragId m_drag = nullptr;
    std::vector<std::string> m_paths;
};

} // namespace vellart::shell
