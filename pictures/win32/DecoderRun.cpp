/*
 * Starts the decoder as a child process in a job of its own and collects what it writes to a pipe.
 * The constructor shares an inheritable copy of the file, starts the child suspended, puts it in
 * the job and only then lets it run, while drain_ fills reply_. The owner waits on process(),
 * kills the run if it gives up, and then calls reply(), which joins the thread before it touches
 * reply_.
 */
#include "pictures/win32/DecoderRun.h"

#include "pictures/DecodeLimits.h"
#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/win32/PathForms.h"

#include <utility>

namespace quenz::win32 {

namespace {

constexpr char kInvalidStream[] = "Invalid stream format";

// Closes its handle unless release() has handed it on, so a throw part-way through the constructor
// still closes the pipe, the file copy and the job.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    HANDLE release() { return std::exchange(h, nullptr); }
};

} // namespace

std::shared_ptr<const HeldFile> HeldFile::Duplicate(HANDLE file)
{
    HANDLE copy = nullptr;
    // The copy keeps the file open after the caller closes its own handle; the HeldFile closes the
    // copy.
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, GENERIC_READ, FALSE,
                         0))
        return nullptr;
    return std::make_shared<const HeldFile>(copy);
}

DecoderRun::DecoderRun(HANDLE file, const std::wstring& arguments, std::size_t most)
{
    const std::filesystem::path program = ExecutableFolder() / L"QuenzPictureDecoder.exe";
    const std::wstring programName = SystemName(program);
    if (GetFileAttributesW(programName.c_str()) == INVALID_FILE_ATTRIBUTES)
        throw PlatformError(
            CannotOpenFileText(ShownPath(program), "图片解码程序不在程序旁边，或者不能运行"));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16))
        throw PlatformError(kInvalidStream);
    Handle reader(readEnd);
    Handle writer(writeEnd);
    // CreatePipe made both ends inheritable, but the child needs the writing one alone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE shared = nullptr;
    DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &shared, GENERIC_READ, TRUE, 0);
    Handle sharedFile(shared);

    // An inherited handle has the same value in the child, so its number on the command line is
    // enough to find the file.
    std::wstring command = L"\"" + program.wstring() + L"\" " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(shared)) + L" " +
                           arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;

    // The job kills the decoder past its limits, and with the window.
    constexpr DecodeLimits kLimits;
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME |
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    // A limit of 10 s becomes 100,000,000 units.
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        LONGLONG{kLimits.cpuSeconds} * 10'000'000; // in 100 ns
    limits.ProcessMemoryLimit = SIZE_T(kLimits.addressSpaceBytes);
    if (!job.h ||
        !SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        throw PlatformError(kInvalidStream);

    // Started suspended, so that the decoder runs only inside the job.
    PROCESS_INFORMATION child{};
    const auto start = [&](DWORD flags) {
        return CreateProcessW(programName.c_str(), command.data(), nullptr, nullptr, TRUE,
                              CREATE_SUSPENDED | CREATE_NO_WINDOW | flags, nullptr, nullptr,
                              &startup, &child) != FALSE;
    };
    const auto end = [&] {
        TerminateProcess(child.hProcess, 1);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    };
    if (!start(0))
        throw PlatformError(
            CannotOpenFileText(ShownPath(program), "图片解码程序不在程序旁边，或者不能运行"));
    if (!AssignProcessToJobObject(job.h, child.hProcess)) {
        // Windows 7 nests no jobs: when the window runs in a job of its own
        // (a launcher's, a scheduled task's), its child is in that job and
        // cannot join ours. Started again outside it, if that job lets it.
        const bool nested = GetLastError() == ERROR_ACCESS_DENIED;
        // The error was read first, since the calls in end() may change it. The child ended here
        // was still suspended and has run nothing.
        end();
        if (!nested || !start(CREATE_BREAKAWAY_FROM_JOB))
            throw PlatformError(kInvalidStream);
        if (!AssignProcessToJobObject(job.h, child.hProcess)) {
            end();
            throw PlatformError(kInvalidStream);
        }
    }
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);
    // The members now own the process, the job and the reading end. The constructor's writing end
    // and file copy close when it returns; after that the pipe lasts only as long as the child's
    // end of it.
    process_ = child.hProcess;
    job_ = job.release();
    reader_ = reader.release();

    // Read as it comes, so the decoder never blocks on a full pipe.
    drain_ = std::thread([this, most] {
        char chunk[1 << 16];
        DWORD got = 0;
        // Past most, reading goes on and chunks that do not fit are dropped, since stopping would
        // leave the decoder stuck in a write. The loop ends when ReadFile fails because the last
        // writing end has closed.
        while (ReadFile(reader_, chunk, sizeof chunk, &got, nullptr) && got > 0)
            if (reply_.size() + got <= most)
                reply_.insert(reply_.end(), chunk, chunk + got);
    });
}

DecoderRun::~DecoderRun()
{
    // Killing comes first: it closes the child's end of the pipe, without which the join would
    // last until the decoder finished by itself. The handles go last, as the thread reads from
    // reader_.
    kill();
    WaitForSingleObject(process_, 5000);
    if (drain_.joinable())
        drain_.join();
    CloseHandle(reader_);
    CloseHandle(process_);
    CloseHandle(job_);
}

void DecoderRun::kill() const
{
    // The exit code of 1 makes reply() return nothing for a killed run.
    TerminateJobObject(job_, 1);
}

std::vector<char> DecoderRun::reply()
{
    WaitForSingleObject(process_, 5000);
    // The thread appends to reply_ until the pipe ends, so it is joined before the bytes are used.
    if (drain_.joinable())
        drain_.join();
    DWORD exitCode = 1;
    if (!GetExitCodeProcess(process_, &exitCode) || exitCode != 0)
        return {};
    // Moved out, so the reply can be had once only.
    return std::move(reply_);
}

} // namespace quenz::win32
