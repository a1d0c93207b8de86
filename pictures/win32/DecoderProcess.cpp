#include "pictures/win32/DecoderProcess.h"

#include "pictures/DecodeLimits.h"
#include "pictures/ProfileLimit.h"
#include "pictures/win32/ColourProfile.h"
#include "pictures/win32/DecoderReply.h"
#include "pictures/win32/PaintingWait.h"
#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/win32/PathForms.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace quenz::win32 {

namespace {

constexpr char kInvalidStream[] = "Invalid stream format";
constexpr DecodeLimits kLimits;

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
};

} // namespace

Picture DecodeInChild(HANDLE file, PixelSize cover)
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
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE shared = nullptr;
    DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &shared, GENERIC_READ, TRUE, 0);
    Handle sharedFile(shared);

    std::wstring command = L"\"" + program.wstring() + L"\" " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(shared)) + L" " +
                           std::to_wstring(cover.width) + L" " + std::to_wstring(cover.height);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;

    // The job kills the decoder past its limits, and with the window.
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME |
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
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
        end();
        if (!nested || !start(CREATE_BREAKAWAY_FROM_JOB))
            throw PlatformError(kInvalidStream);
        if (!AssignProcessToJobObject(job.h, child.hProcess)) {
            end();
            throw PlatformError(kInvalidStream);
        }
    }
    Handle process(child.hProcess);
    Handle thread(child.hThread);
    ResumeThread(thread.h);
    CloseHandle(writer.h);
    writer.h = nullptr;
    CloseHandle(sharedFile.h);
    sharedFile.h = nullptr;

    // Read as it comes, so the decoder never blocks on a full pipe.
    const std::size_t most = sizeof(DecoderHeader) +
                             std::size_t(cover.width) * std::size_t(cover.height) * 4 +
                             std::size_t(kMaxProfileBytes) + 4;
    std::vector<char> reply;
    std::thread drain([&] {
        char chunk[1 << 16];
        DWORD got = 0;
        while (ReadFile(reader.h, chunk, sizeof chunk, &got, nullptr) && got > 0)
            if (reply.size() + got <= most)
                reply.insert(reply.end(), chunk, chunk + got);
    });
    const Waited waited =
        WaitPainting(process.h, GetTickCount64() + ULONGLONG(kLimits.wallClock.count()));
    const bool ended = waited == Waited::Signalled;
    if (!ended)
        TerminateJobObject(job.h, 1);
    WaitForSingleObject(process.h, 5000);
    drain.join();
    if (waited == Waited::Cancelled)
        throw PictureLoadCancelled{};
    DWORD exitCode = 1;
    GetExitCodeProcess(process.h, &exitCode);

    DecoderHeader header{};
    if (!ended || exitCode != 0 || reply.size() < sizeof header)
        throw PlatformError(kInvalidStream);
    std::memcpy(&header, reply.data(), sizeof header);
    const std::size_t pixels = std::size_t(header.width) * std::size_t(header.height);
    if (header.magic != kDecoderMagic || header.status != 0 || header.width <= 0 ||
        header.height <= 0 || header.width > header.fullWidth ||
        header.height > header.fullHeight || header.profileBytes < 0 ||
        header.profileBytes > kMaxProfileBytes ||
        reply.size() != sizeof header + pixels * 4 + std::size_t(header.profileBytes))
        throw PlatformError(kInvalidStream);
    Picture picture;
    picture.width = header.width;
    picture.height = header.height;
    picture.fullSize = {header.fullWidth, header.fullHeight};
    picture.pixels.resize(pixels);
    const char* const pixelBytes = reply.data() + sizeof header;
    std::memcpy(picture.pixels.data(), pixelBytes, pixels * 4);
    const auto* const profile = reinterpret_cast<const std::byte*>(pixelBytes + pixels * 4);
    ConvertToSrgb(picture, {profile, std::size_t(header.profileBytes)});
    return picture;
}

} // namespace quenz::win32
