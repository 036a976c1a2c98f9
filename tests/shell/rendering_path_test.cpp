// The rendering path chosen from the graphics devices EGL lists, as real drivers describe them.
#include <shell/rendering_path.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellart::shell {
namespace {

    using Devices = std::vector<GraphicsDevice>;

    // Mesa's software device, as Mesa 22 lists it under Xvfb or on a machine without a GPU.
    GraphicsDevice const MESA_SOFTWARE { "EGL_MESA_device_software EGL_EXT_device_drm_render_node", "", "" };

    // Each device is written as its extension string, its renderer name and its device node, and
    // some of these may be empty. One GPU is enough for the accelerated path wherever it stands in
    // the list, so the Intel row and the row with the software device first must agree.
    TEST(RenderingPath, CompositingStaysOnlyWhereAGpuRenders)
    {
        struct Case
        {
            char const* name;
            // An empty list and nullopt are different answers: a query that finds no device turns
            // compositing off, while a query that cannot be made keeps it on.
            std::optional<Devices> devices;
            RenderingPath expected;
            // Null where a row checks the path alone. The given reasons also fix which text is
            // reported: the virgl row has both a renderer name and a node, and the name wins; the
            // Intel row has no name, so its node /dev/dri/renderD128 is used.
            char const* reason;
        };
        // Software rendering shows in two ways. The marker extension has to match as a whole word,
        // so "EGL_MESA_device_software_like" still counts as a GPU. A renderer name is matched on
        // a part of it, so "zink Vulkan 1.3(llvmpipe ...)" counts as software although it begins
        // with another name.
        std::vector<Case> const cases {
            { "Mesa's software device alone (Xvfb, a virtual machine without 3D)", Devices { MESA_SOFTWARE },
                RenderingPath::Unaccelerated, "software GL renderer only (Mesa software device)" },
            { "an Intel GPU under Mesa beside its software device",
                Devices { { "EGL_EXT_device_drm EGL_EXT_device_drm_render_node", "", "/dev/dri/renderD128" },
                    MESA_SOFTWARE },
                RenderingPath::Accelerated, "GPU renderer /dev/dri/renderD128" },
            { "the software device listed first, a GPU second",
                Devices { MESA_SOFTWARE,
                    { "EGL_EXT_device_drm EGL_EXT_device_drm_render_node", "", "/dev/dri/renderD129" } },
                RenderingPath::Accelerated, "GPU renderer /dev/dri/renderD129" },
            { "NVIDIA's driver, which names its renderer",
                Devices { { "EGL_NV_device_cuda EGL_EXT_device_drm EGL_EXT_device_query_name",
                    "NVIDIA GeForce RTX 3060/PCIe/SSE2", "" } },
                RenderingPath::Accelerated, "GPU renderer NVIDIA GeForce RTX 3060/PCIe/SSE2" },
            { "a virtual machine's GPU through virgl",
                Devices { { "EGL_EXT_device_drm EGL_EXT_device_query_name", "virgl (AMD Radeon RX 6600)",
                    "/dev/dri/renderD128" } },
                RenderingPath::Accelerated, "GPU renderer virgl (AMD Radeon RX 6600)" },
            { "llvmpipe named without Mesa's marker",
                Devices { { "EGL_EXT_device_query_name", "llvmpipe (LLVM 15.0.6, 256 bits)", "" } },
                RenderingPath::Unaccelerated,
                "software GL renderer only (llvmpipe (LLVM 15.0.6, 256 bits))" },
            { "zink drawing through llvmpipe",
                Devices { { "EGL_EXT_device_query_name", "zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits))",
                    "" } },
                RenderingPath::Unaccelerated, nullptr },
            { "SwiftShader", Devices { { "EGL_EXT_device_query_name", "SwiftShader Device (Subzero)", "" } },
                RenderingPath::Unaccelerated, nullptr },
            { "Windows' basic render driver under WSL",
                Devices { { "EGL_EXT_device_query_name", "D3D12 (Microsoft Basic Render Driver)", "" } },
                RenderingPath::Unaccelerated, nullptr },
            { "softpipe", Devices { { "", "softpipe", "" } }, RenderingPath::Unaccelerated, nullptr },
            { "an extension that only begins like Mesa's marker",
                Devices { { "EGL_MESA_device_software_like EGL_EXT_device_drm", "", "/dev/dri/renderD128" } },
                RenderingPath::Accelerated, nullptr },
            { "no device at all", Devices {}, RenderingPath::Unaccelerated, "no GL renderer" },
            { "EGL that cannot list devices", std::nullopt, RenderingPath::Accelerated,
                "EGL cannot list the graphics devices" },
        };
        // The bindings follow the order of Case's members, so a member added there needs a name
        // here.
        for (auto const& [name, devices, expected, reason] : cases) {
            auto const choice = choose_rendering_path(devices);
            EXPECT_EQ(choice.path, expected) << name;
            // A null reason must not reach a comparison that reads text through the pointer.
            if (reason != nullptr) {
                EXPECT_EQ(choice.reason, reason) << name;
            }
        }
    }

    // The line is a fixed prefix, a phrase picked by the path, and then the reason word for word.
    TEST(RenderingPath, TheLogLineSaysWhatTheWebViewDoesAndWhy)
    {
        // Goes the whole way from a device list to the text, so this also fails when the reason
        // for a software device changes.
        EXPECT_EQ(rendering_log_line(choose_rendering_path(Devices { MESA_SOFTWARE })),
            "vellart: rendering: the web view draws without accelerated compositing: software GL renderer "
            "only "
            "(Mesa software device)");
        // The choice is built by hand, so the wording for a GPU is checked without depending on
        // how devices are judged.
        EXPECT_EQ(rendering_log_line({ RenderingPath::Accelerated, "GPU renderer /dev/dri/renderD128" }),
            "vellart: rendering: the web view keeps accelerated compositing: GPU renderer "
            "/dev/dri/renderD128");
    }

} // namespace
} // namespace vellart::shell
