#include <commands/commands.h>
#include <commands/worker_pool.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <product/identity.h>
#include <shell/application.h>
#include <shell/asset_scheme.h>
#include <shell/bridge_script.h>
#include <shell/file_drops.h>
#include <shell/glib_ptr.h>
#include <shell/graphics_devices.h>
#include <shell/ipc_channel.h>
#include <shell/main_window.h>
#include <shell/opened_files.h>
#include <shell/page_events.h>
#include <shell/page_origin.h>
#include <shell/rendering_path.h>
#include <shell/start_listing.h>
#include <shell/start_page.h>
#include <shell/test_seams.h>
#include <shell/web_sandbox.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace vellart::shell {

namespace {

    // Commands are blocking file and network work; a few at once is all a desktop user starts.
    constexpr std::size_t WORKER_COUNT = 4;

    Result<std::string> data_folder()
    {
        return local_data_folder(std::string(BUNDLE_IDENTIFIER));
    }

    struct WebViewStorage
    {
        std::string data;
        std::string cache;
    };

    // Creates the data and cache folders and the web view's folders inside them, each 0700.
    Result<WebViewStorage> prepare_private_folders()
    {
        auto const data = TRY(data_folder());
        GCharPtr cache(
            g_build_filename(g_get_user_cache_dir(), std::string(BUNDLE_IDENTIFIER).c_str(), nullptr));
        WebViewStorage storage { data + "/webview", std::string(cache.get()) + "/webview" };
        for (auto const& folder : { data, storage.data, std::string(cache.get()), storage.cache })
            TRY(create_private_folder(folder));
        return storage;
    }

    // The web view's own storage (the page's local storage: saved server, user name, pinned fingerprint,
    // places, queue) lives in the per-user data folder, its cache in the per-user cache folder; both are
    // made private before WebKit writes anything into them. When they cannot be, the storage lasts only
    // as long as the process, rather than lying where others could read it.
    GObjectPtr<WebKitWebContext> create_web_context()
    {
        auto const storage = prepare_private_folders();
        if (!storage) {
            std::fprintf(stderr, "vellart: the web view keeps no storage on disk: %s\n",
                storage.error().message().c_str());
            auto manager = adopt(webkit_website_data_manager_new_ephemeral());
            return adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
        }
        auto manager = adopt(webkit_website_data_manager_new("base-data-directory", storage->data.c_str(),
            "base-cache-directory", storage->cache.c_str(), nullptr));
        return adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    }

    // One page, served from memory by the shell, that never navigates away (so no back-forward cache
    // ever fills). The document-browser model's memory cache keeps a loaded file until the page uses
    // it; the document-viewer model's keeps none that nothing holds, so the fonts the start document
    // preloads would be dropped and asked for again when the style sheet needs them.
    GObjectPtr<WebKitWebContext> create_single_page_context()
    {
        auto context = create_web_context();
        webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
        return context;
    }

    GObjectPtr<WebKitUserContentManager> create_bridge()
    {
        auto content = adopt(webkit_user_content_manager_new());
        std::string const source(bridge_script());
        std::string const pattern = std::string(PAGE_ORIGIN) + "/*";
        char const* allowed[] = { pattern.c_str(), nullptr };
        auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
        return content;
    }

} // namespace

namespace {

    // Everything the one window needs, made when the application first activates (a launch that hands
    // its file to a window already open makes none of it).
    struct Launch
    {
        LaunchOptions const& options;
        std::future<bool>& sandbox_probe;
        DispatchContext& dispatch_context;
        StartListing& start_listing;
        PageEventSink& events;
        OpenedFiles& opened_files;
        std::optional<WorkerPool> workers {};
        GObjectPtr<WebKitWebContext> context {};
        GObjectPtr<WebKitUserContentManager> content {};
        std::optional<ShellServices> shell_services {};
        std::optional<IpcChannel> channel {};
        std::optional<FileDrops> drops {};
        GtkWidget* window = nullptr;
    };

    void open_window(GtkApplication* application, Launch& launch)
    {
        if (launch.window != nullptr) {
            gtk_window_present(GTK_WINDOW(launch.window));
            return;
        }
        launch.workers.emplace(WORKER_COUNT);
        // Decided before the context exists: once a web process has started, the sandbox cannot change.
        bool const sandboxed = launch.sandbox_probe.get();
        launch.context = create_single_page_context();
        if (sandboxed)
            enable_web_sandbox(launch.context.get());
        register_asset_scheme(launch.context.get());
        launch.content = create_bridge();
        auto const rendering = choose_rendering_path(graphics_devices());
        std::fprintf(stderr, "%s\n", rendering_log_line(rendering).c_str());
        auto window = create_main_window(application, launch.context.get(), launch.content.get(),
            rendering.path, launch.options.automation);
        if (launch.options.automation)
            allow_automation(launch.context.get(), window.view, window.window);
        launch.events.attach(window.view);

        launch.shell_services.emplace(
            ShellServices { GTK_WINDOW(window.window), *launch.workers, launch.events, launch.opened_files });
        launch.channel.emplace(launch.dispatch_context, *launch.shell_services);
        launch.channel->register_scheme(launch.context.get());
        launch.drops.emplace(launch.events);
        launch.drops->attach(window.view);

        if (auto document = start_document(launch.start_listing)) {
            GBytesPtr bytes(g_bytes_new(document->data(), document->size()));
            webkit_web_view_load_bytes(
                window.view, bytes.get(), "text/html", "UTF-8", std::string(START_PAGE).c_str());
        } else {
            webkit_web_view_load_uri(window.view, std::string(START_PAGE).c_str());
        }
        gtk_widget_show_all(window.window);
        gtk_widget_grab_focus(GTK_WIDGET(window.view));
        launch.window = window.window;
        g_signal_connect(window.window, "destroy",
            G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<Launch*>(self)->window = nullptr; }),
            &launch);
    }

} // namespace

Result<void> run_application(int argc, char** argv, FileActivity& file_activity)
{
    auto const options = TRY(read_launch_options(argc, argv));
    if (options.show_version) {
        std::printf("%s %s\n", std::string(PRODUCT_NAME).c_str(), std::string(APPLICATION_VERSION).c_str());
        return {};
    }

    // The sandbox probe starts a process and waits for it: it runs while GTK starts.
    auto sandbox_probe = std::async(std::launch::async, web_sandbox_can_run);

    PageEventSink events;
    OpenedFiles opened_files(events);
    // The connections the window keeps while it is open; closing it closes them.
    SignInExchange sign_in;
    LastingSessions lasting_sessions({}, [&events](SftpProfile const& profile) {
        nlohmann::ordered_json payload;
        payload["host"] = std::string(trim_white_space(profile.host));
        payload["port"] = profile.port;
        events.emit(RECONNECTING_EVENT, payload);
    });
    DispatchContext dispatch_context { file_activity, events, data_folder, &lasting_sessions, &sign_in };
    // Read while GTK and the web process start, long before the page could ask.
    StartListing start_listing(dispatch_context);

    // Before the application starts GTK, which would end the process on its own without a display.
    GError* init_error = nullptr;
    if (gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &init_error) == FALSE) {
        GErrorPtr error(init_error);
        sandbox_probe.wait();
        return fail(error ? error->message : "GTK could not be initialised");
    }

    // One window per user session: a second launch hands its file to the window already open (over
    // the session bus, under the application's identifier) and ends. Without a session bus, each
    // launch has a window of its own.
    auto application
        = adopt(gtk_application_new(std::string(BUNDLE_IDENTIFIER).c_str(), G_APPLICATION_HANDLES_OPEN));
    Launch launch { options, sandbox_probe, dispatch_context, start_listing, events, opened_files };
    g_signal_connect(application.get(), "activate", G_CALLBACK(+[](GApplication* self, gpointer data) {
        open_window(GTK_APPLICATION(self), *static_cast<Launch*>(data));
    }),
        &launch);
    g_signal_connect(application.get(), "open",
        G_CALLBACK(+[](GApplication* self, GFile** files, gint count, gchar const*, gpointer data) {
            auto& launch = *static_cast<Launch*>(data);
            for (gint index = 0; index < count; ++index) {
                GCharPtr path(g_file_get_path(files[index]));
                if (path)
                    launch.opened_files.add(path.get());
                else
                    std::fprintf(stderr, "vellart: only files on this computer can be opened\n");
            }
            open_window(GTK_APPLICATION(self), launch);
        }),
        &launch);

    // GApplication sees only the file: the options were read above. No arguments reach GTK.
    std::vector<char*> forwarded { argv[0] };
    if (options.file)
        forwarded.push_back(const_cast<char*>(options.file->c_str()));
    forwarded.push_back(nullptr);
    int const status = g_application_run(
        G_APPLICATION(application.get()), static_cast<int>(forwarded.size() - 1), forwarded.data());
    if (sandbox_probe.valid())
        sandbox_probe.wait();
    if (status != 0)
        return fail("the application could not start (status " + std::to_string(status) + ")");

    // Closing the window ends the process without waiting: running commands are cut off (a transfer
    // resumes later from its checkpoint).
    if (launch.workers && launch.workers->pending_count() > 0) {
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    }
    return {};
}

} // namespace vellart::shell
