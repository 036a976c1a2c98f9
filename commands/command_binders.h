// The binders of the commands in the table. Internal to commands/: one declaration per command, each
// defined in the file that owns the command's boundary.
#pragma once

#include <commands/commands.h>

namespace vellart {

// Dispatch runs a binder before it takes a FileActivity hold or locates the transfers folder, so
// anything that touches files or the server belongs in the returned CommandWork, not in the
// binder.
Result<CommandWork> bind_list_local(Arguments const&);
Result<CommandWork> bind_local_home(Arguments const&);
Result<CommandWork> bind_list_remote(Arguments const&);
Result<CommandWork> bind_probe_host_key(Arguments const&);
Result<CommandWork> bind_connect_server(Arguments const&);
// Succeeds with a null answer even when no connection is kept for the profile.
Result<CommandWork> bind_disconnect_server(Arguments const&);
// Its work runs on the main thread, so it must not wait; it fails when the host provides no
// sign-in exchange.
Result<CommandWork> bind_answer_sign_in(Arguments const&);
Result<CommandWork> bind_upload_file(Arguments const&);
Result<CommandWork> bind_download_file(Arguments const&);
Result<CommandWork> bind_discard_transfer(Arguments const&);
Result<CommandWork> bind_stop_transfer(Arguments const&);
Result<CommandWork> bind_running_transfers(Arguments const&);
Result<CommandWork> bind_inspect_archive(Arguments const&);
Result<CommandWork> bind_create_zip(Arguments const&);
Result<CommandWork> bind_extract_archive(Arguments const&);
Result<CommandWork> bind_check_desktop_update(Arguments const&);
Result<CommandWork> bind_install_desktop_update(Arguments const&);
Result<CommandWork> bind_remote_home(Arguments const&);
Result<CommandWork> bind_count_local(Arguments const&);
Result<CommandWork> bind_count_remote(Arguments const&);
Result<CommandWork> bind_delete_local(Arguments const&);
Result<CommandWork> bind_delete_remote(Arguments const&);
Result<CommandWork> bind_rename_local(Arguments const&);
Result<CommandWork> bind_rename_remote(Arguments const&);
Result<CommandWork> bind_create_local_folder(Arguments const&);
Result<CommandWork> bind_create_remote_folder(Arguments const&);
Result<CommandWork> bind_open_local_file(Arguments const&);
Result<CommandWork> bind_open_local_folder(Arguments const&);
// Runs without a FileActivity hold, so a plan can be made even while an update is being installed.
Result<CommandWork> bind_plan_transfer(Arguments const&);
// Decodes every item before any work starts, so one malformed item fails the whole call with
// nothing transferred.
Result<CommandWork> bind_transfer_batch(Arguments const&);

} // namespace vellart
