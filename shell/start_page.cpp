#include <shell/embedded_assets.h>
#include <shell/page_origin.h>
#include <shell/start_page.h>

namespace vellart::shell {

std::optional<std::string> with_policy_element(std::string_view page, std::string_view policy)
{
    constexpr std::string_view HEAD = "<head>";
    auto const head = page.find(HEAD);
    if (head == std::string_view::npos)
        return std::nullopt;
    auto const at = head + HEAD.size();
    std::string result;
    result.reserve(page.size() + policy.size() + 64);
    result.append(page.substr(0, at));
    result.append("<meta http-equiv=\"Content-Security-Policy\" content=\"");
    result.append(policy);
    result.append("\">");
    result.append(page.substr(at));
    return result;
}

std::optional<std::string> start_document(StartListing& start_listing)
{
    auto const* asset = find_embedded_asset(START_FILE);
    if (asset == nullptr)
        return std::nullopt;
    auto page = decompress_asset(*asset);
    if (!page)
        return std::nullopt;
    auto document = with_policy_element(*page, CONTENT_SECURITY_POLICY);
    if (!document)
        return std::nullopt;
    if (auto element = start_listing.take_element())
        if (auto with_listing = with_start_listing(*document, *element))
            return with_listing;
    return document;
}

} // namespace vellart::shell
