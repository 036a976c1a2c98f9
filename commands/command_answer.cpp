#include <commands/command_answer.h>

namespace vellart {

namespace {

    Result<std::string> dump(nlohmann::ordered_json const& value)
    {
        try {
            return value.dump();
        } catch (nlohmann::json::exception const& error) {
            return fail(error.what());
        }
    }

} // namespace

Result<std::string> CommandAnswer::serialise() const&
{
    if (auto const* serialised = std::get_if<Serialised>(&m_answer))
        return serialised->text;
    return dump(std::get<nlohmann::ordered_json>(m_answer));
}

Result<std::string> CommandAnswer::serialise() &&
{
    if (auto* serialised = std::get_if<Serialised>(&m_answer))
        return std::move(serialised->text);
    return dump(std::get<nlohmann::ordered_json>(m_answer));
}

} // namespace vellart
