// Runs one update installation with a test configuration, in a process of its own: a successful
// installation ends its process. Test-only.
//   update_install_runner <host> <public key> <connect-to> <CA file> <version>
// Exit 0 without output: the installer was launched and the process ended. Exit 1: the failure message
// on standard error. Exit 2: the installation came back without ending the process.
#include <update/desktop_update.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: update_install_runner <host> <public key> <connect-to> <CA file> <version>\n";
        return 1;
    }
    auto configuration = vellart::make_updater_configuration(argv[1], argv[2]);
    if (configuration) {
        configuration->connection.connect_to = argv[3];
        configuration->connection.certificate_authority_file = argv[4];
    }
    auto installed = vellart::install_desktop_update(configuration, argv[5]);
    if (!installed) {
        std::cerr << installed.error().message() << '\n';
        return 1;
    }
    std::cout << "returned\n";
    return 2;
}
