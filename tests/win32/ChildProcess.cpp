/*
 * Runs a program with its standard output and error led into two pipes, and returns the bytes of
 * both with the exit status. RunChild joins the quoted arguments into one command line, starts the
 * child with the pipes' write ends, closes its own copies of them and reads both pipes to their
 * end before it waits for the process. Trouble is noted as a test failure, not thrown, so the
 * caller still gets an outcome, with status -1 when no exit code was had.
 */
#include "ChildProcess.h"

#include "platform/Text.h"
#include "platform/win32/Win32ErrorText.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace quenz::testing {

namespace {

// One argument as CommandLineToArgvW reads it back: backslashes count only
// before a quote.
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes before a quote becomes 2n+1: the reader halves it and takes the
        // quote as text. One backslash and a quote thus become three backslashes and a quote;
        // before other characters the run stays as it is.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// Ends when ReadFile fails because no write handle is left open, so the caller must have closed
// its own write end first.
std::string ReadAll(HANDLE pipe)
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

} // namespace

std::wstring Wide(const std::string& text)
{
    const std::u16string units = Utf16FromUtf8Lossy(text);
    return std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size());
}

ChildOutcome RunChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder)
{
    std::wstring commandLine = Quoted(program.native());
    for (const std::string& argument : args)
        commandLine += L' ' + Quoted(Wide(argument));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    ChildOutcome outcome;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        ADD_FAILURE() << "CreatePipe: " << Win32ErrorText(::GetLastError());
        return outcome;
    }
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // A start the system refuses means the program under test never ran: it
    // is tried again, and every refusal is told with the system's reason.
    BOOL started = FALSE;
    for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
        started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, folder.empty() ? nullptr : folder.c_str(), &startup,
                                   &process);
        if (!started) {
            const std::string reason = Win32ErrorText(::GetLastError());
            std::fprintf(stderr, "CreateProcessW, attempt %d: %s\n", attempt, reason.c_str());
            if (attempt == 3)
                ADD_FAILURE() << "the child did not start: " << reason;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (started) {
        // Both pipes are drained at once: a child blocked on a full error pipe would never end its
        // output, and this thread would wait for it forever.
        std::thread errReader([&] { outcome.err = ReadAll(errRead); });
        outcome.out = ReadAll(outRead);
        errReader.join();
        if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
            ADD_FAILURE() << "the child did not end within a minute";
        DWORD status = 0;
        // A process still running reports STILL_ACTIVE as its code; status then keeps its -1.
        if (::GetExitCodeProcess(process.hProcess, &status) && status != STILL_ACTIVE)
            outcome.status = int(status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return outcome;
}

} // namespace quenz::testing
