#include <shell/start_listing.h>

#include <chrono>
#include <system_error>

namespace vellart::shell {

namespace {

    // "local_home", then "list_local" of its answer; nothing on any failure (the page then makes the
    // same calls and reports what fails).
    std::optional<std::string> read_listing(DispatchContext& context)
    {
        auto home = dispatch("local_home", nlohmann::json::object(), context);
        if (!home)
            return std::nullopt;
        auto home_json = std::move(*home).serialise();
        if (!home_json)
            return std::nullopt;
        auto const path = nlohmann::json::parse(*home_json, nullptr, false);
        if (!path.is_string())
            return std::nullopt;
        auto rows = dispatch("list_local", nlohmann::json { { "path", path } }, context);
        if (!rows)
            return std::nullopt;
        auto rows_json = std::move(*rows).serialise();
        if (!rows_json || rows_json->size() > MAX_START_LISTING_TEXT)
            return std::nullopt;
        return start_listing_element(*home_json, *rows_json);
    }

    // On its own thread: whatever goes wrong (even running out of memory) only means the page asks.
    std::optional<std::string> read_start_listing(DispatchContext& context) noexcept
    {
        try {
            return read_listing(context);
        } catch (...) {
            return std::nullopt;
        }
    }

    void append_without_angle_brackets(std::string& out, std::string_view json)
    {
        for (char c : json) {
            if (c == '<')
                out += "\\u003c";
            else
                out += c;
        }
    }

} // namespace

std::string start_listing_element(std::string_view home_json, std::string_view rows_json)
{
    std::string element;
    element.reserve(home_json.size() + rows_json.size() + 96);
    element += "<script type=\"application/json\" id=\"";
    element += START_LISTING_ID;
    element += "\">{\"home\":";
    append_without_angle_brackets(element, home_json);
    element += ",\"rows\":";
    append_without_angle_brackets(element, rows_json);
    element += "}</script>";
    return element;
}

StartListing::StartListing(DispatchContext& context)
{
    try {
        m_element = std::async(std::launch::async, read_start_listing, std::ref(context));
    } catch (std::system_error const&) {
        // No thread to spare: the page asks.
    }
}

std::optional<std::string> StartListing::take_element()
{
    if (m_asked)
        return std::nullopt;
    m_asked = true;
    if (!m_element.valid() || m_element.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    return m_element.get();
}

} // namespace vellart::shell
