// The boundary of "connect_server", "disconnect_server" and "answer_sign_in": how the page says that
// the window is connected to a server, and answers what the server asks while signing in.
#include <commands/command_binders.h>
#include <sftp/remote_listing.h>

namespace vellart {

namespace {

    // The connection test, in a program that keeps no connection: a session of its own, opened,
    // used for the start folder and closed. Nobody is there to answer a question.
    Result<SessionLease> test_connection(SftpProfile const& profile)
    {
        return own_sessions().lease(profile);
    }

} // namespace

// Opens the connection (host key checked against the pin before any credential), keeps it for the
// later commands of this profile, and answers the rows of the server's start folder.
Result<CommandWork> bind_connect_server(Arguments const& arguments)
{
    auto profile = TRY(arguments.profile("profile"));
    return CommandWork([profile = std::move(profile)](CommandServices& services) -> Result<CommandAnswer> {
        std::optional<SignInPrompter> prompter;
        if (services.sign_in != nullptr)
            prompter = services.sign_in->prompter(services.events);
        auto lease = services.lasting_sessions != nullptr
            ? TRY(services.lasting_sessions->connect(profile, prompter ? &*prompter : nullptr))
            : TRY(test_connection(profile));
        auto rows = read_remote_folder(lease->channel(), ".");
        if (!rows) {
            // A connection whose start folder cannot be read is not adopted.
            if (services.lasting_sessions != nullptr)
                services.lasting_sessions->disconnect(profile);
            return fail(std::move(rows).error());
        }
        sort_remote_rows(*rows);
        return CommandAnswer::from_rows(std::move(*rows));
    });
}

Result<CommandWork> bind_disconnect_server(Arguments const& arguments)
{
    auto profile = TRY(arguments.profile("profile"));
    return CommandWork(
        [profile = std::move(profile)](CommandServices& services) -> Result<nlohmann::ordered_json> {
            if (services.lasting_sessions != nullptr)
                services.lasting_sessions->disconnect(profile);
            return nullptr;
        });
}

// {"id": the round's id from the questions event, "answers": one text per prompt, or null to decline}
Result<CommandWork> bind_answer_sign_in(Arguments const& arguments)
{
    auto id = TRY(arguments.text("id"));
    auto answers = TRY(arguments.optional_text_list("answers"));
    return CommandWork([id = std::move(id), answers = std::move(answers)](
                           CommandServices& services) mutable -> Result<nlohmann::ordered_json> {
        if (services.sign_in == nullptr)
            return fail("No sign-in question is waiting for this answer.");
        TRY(services.sign_in->answer(id, std::move(answers)));
        return nullptr;
    });
}

} // namespace vellart
