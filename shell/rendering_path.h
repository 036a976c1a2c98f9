// How the web view draws on this machine. Accelerated compositing pays off only on a real GPU: where the
// only GL renderer is a software rasteriser (virtual machines, remote desktops, Xvfb), compositing through
// it costs more per frame than drawing the page without it. Pure rules: graphics_devices.h gathers the
// facts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellart::shell {

// One graphics device as EGL describes it (EGL_EXT_device_enumeration).
struct GraphicsDevice
{
    std::string extensions; // the device's EGL extension names, space-separated
    std::string renderer; // the renderer's name where EGL gives it (EGL_EXT_device_query_name), else empty
    std::string render_node; // its DRM render node ("/dev/dri/renderD128") where it has one, else empty
};

enum class RenderingPath
{
    Accelerated, // the toolkit's own choice is kept: the page is composited on the GPU
    Unaccelerated, // hardware acceleration is never used: the page is drawn without compositing
};

struct RenderingChoice
{
    RenderingPath path;
    std::string reason; // what the choice rests on, for the start-up log
};

// `devices`: none when EGL cannot list the machine's graphics devices, which tells nothing about them (the
// toolkit's own choice then stays); an empty list means there is no GL renderer at all.
RenderingChoice choose_rendering_path(std::optional<std::vector<GraphicsDevice>> const& devices);

// Whether a space-separated list of EGL extension names holds `name`.
bool lists_extension(std::string_view extensions, std::string_view name);

// The one start-up line that reports the choice.
std::string rendering_log_line(RenderingChoice const& choice);

} // namespace vellart::shell
