// The machine's graphics devices as EGL lists them, for choosing the rendering path (rendering_path.h).
#pragma once

#include <shell/rendering_path.h>

#include <optional>
#include <vector>

namespace vellart::shell {

// Any thread; it creates no GL context and initialises no display. None when this EGL cannot list
// devices (no EGL_EXT_device_enumeration).
std::optional<std::vector<GraphicsDevice>> graphics_devices();

} // namespace vellart::shell
