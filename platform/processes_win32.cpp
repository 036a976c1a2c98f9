#include <platform/command_line_win32.h>
#include <platform/os_error.h>
#include <platform/paths.h>
#include <platform/processes.h>
#include <platform/system_win32.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vellart {

namespace {

    struct HandleCloser
    {
        void operator()(HANDLE handle) const
        {
            if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
                ::CloseHandle(handle);
        }
    };
    using OwnedHandle = std::unique_ptr<void, HandleCloser>;

    // The null device, inheritable, for a started program's standard streams.
    Result<OwnedHandle> null_device(DWORD access)
    {
        SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
        OwnedHandle device(::CreateFileW(
            L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
        if (device.get() == INVALID_HANDLE_VALUE)
            return fail(last_os_error());
        return device;
    }

    // The started program inherits exactly the handles listed, whatever else is inheritable.
    class InheritedHandles
    {
    public:
        static Result<std::unique_ptr<InheritedHandles>> of(std::vector<HANDLE> handles)
        {
            auto list = std::unique_ptr<InheritedHandles>(new InheritedHandles(std::move(handles)));
            SIZE_T size = 0;
            ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
            list->m_storage.resize(size);
            auto* attributes = list->attributes();
            if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
                return fail(last_os_error());
            list->m_initialised = true;
            if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                    list->m_handles.data(), list->m_handles.size() * sizeof(HANDLE), nullptr, nullptr))
                return fail(last_os_error());
            return list;
        }
        ~InheritedHandles()
        {
            if (m_initialised)
                ::DeleteProcThreadAttributeList(attributes());
        }
        InheritedHandles(InheritedHandles const&) = delete;
        InheritedHandles& operator=(InheritedHandles const&) = delete;
        LPPROC_THREAD_ATTRIBUTE_LIST attributes()
        {
            return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data());
        }

    private:
        explicit InheritedHandles(std::vector<HANDLE> handles)
            : m_handles(std::move(handles))
        {
        }
        std::vector<HANDLE> m_handles;
        std::vector<std::byte> m_storage;
        bool m_initialised { false };
    };

    struct Started
    {
        OwnedHandle process;
        OwnedHandle thread;
    };

    // Starts `program` by its own path (never searched for, never through a shell) with its standard
    // streams on the null device and no other handle of this process.
    Result<Started> start(std::string const& program, std::vector<std::string> const& arguments, DWORD flags)
    {
        auto const application = TRY(wide_system_path(program));
        auto line = TRY(windows_command_line(program, arguments));
        auto input = TRY(null_device(GENERIC_READ));
        auto output = TRY(null_device(GENERIC_WRITE));
        auto inherited = TRY(InheritedHandles::of({ input.get(), output.get() }));

        STARTUPINFOEXW startup {};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input.get();
        startup.StartupInfo.hStdOutput = output.get();
        startup.StartupInfo.hStdError = output.get();
        startup.lpAttributeList = inherited->attributes();
        PROCESS_INFORMATION started {};
        if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                &startup.StartupInfo, &started)) {
            DWORD const error = ::GetLastError();
            auto failure = os_error(static_cast<int>(error));
            ::SetLastError(error); // for the caller that tries again another way
            return fail(std::move(failure));
        }
        return Started { OwnedHandle(started.hProcess), OwnedHandle(started.hThread) };
    }

} // namespace

Result<int> run_to_end(std::string const& program, std::vector<std::string> const& arguments)
{
    auto child = TRY(start(program, arguments, CREATE_NO_WINDOW));
    if (::WaitForSingleObject(child.process.get(), INFINITE) != WAIT_OBJECT_0)
        return fail(last_os_error());
    DWORD exit_code = 0;
    if (!::GetExitCodeProcess(child.process.get(), &exit_code))
        return fail(last_os_error());
    return static_cast<int>(exit_code);
}

// Detached from this process's console and in a process group of its own, and out of this process's
// job where the job allows that, so that closing this process does not end the installer.
Result<void> start_detached_process(std::string const& program, std::vector<std::string> const& arguments)
{
    constexpr DWORD DETACHED = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    auto started = start(program, arguments, DETACHED | CREATE_BREAKAWAY_FROM_JOB);
    if (!started && ::GetLastError() == ERROR_ACCESS_DENIED)
        started = start(program, arguments, DETACHED);
    if (!started)
        return fail(std::move(started.error()));
    return {};
}

void end_process_now(int exit_code)
{
    std::fflush(nullptr);
    // Ends every thread at once without running anything of the process's libraries, as _Exit does on
    // POSIX systems (ExitProcess would call every library's detach code while other threads still run).
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exit_code));
    std::_Exit(exit_code);
}

// Windows has no SIGPIPE: a write to a closed socket fails with WSAECONNRESET and nothing else happens.
void ignore_broken_pipe_signal() { }

} // namespace vellart
