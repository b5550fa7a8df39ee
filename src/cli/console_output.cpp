// Standard output and error on Windows, and the wide command line.
#include "cli/console_output.h"

#include <shellapi.h>

#include "platform/system_text.h"

ConsoleOutput::ConsoleOutput(DWORD standardHandle) : handle_(GetStdHandle(standardHandle)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode) != FALSE;
}

ConsoleOutput::~ConsoleOutput() {
    WriteOut();
    // Whatever is left is no UTF-8; it still goes out, as the console makes it.
    if (!pending_.empty()) {
        const std::wstring wide = platform::Utf8ToWide(pending_);
        DWORD written = 0;
        WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n' || pending_.size() >= 4096)
        WriteOut();
    return c;
}

int ConsoleOutput::sync() {
    WriteOut();
    return 0;
}

namespace {

// The bytes at the end of text that start a UTF-8 character whose other bytes are still to come.
std::size_t IncompleteTail(const std::string& text) {
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

}  // namespace

void ConsoleOutput::WriteOut() {
    if (pending_.empty() || handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    if (console_) {
        // A character cut by the 4096-byte step waits for its other bytes.
        const std::size_t complete = pending_.size() - IncompleteTail(pending_);
        const std::wstring wide = platform::Utf8ToWide(pending_.substr(0, complete));
        WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        pending_.erase(0, complete);
    } else {
        WriteFile(handle_, pending_.data(), static_cast<DWORD>(pending_.size()), &written, nullptr);
        pending_.clear();
    }
}

std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(platform::WideToUtf8(words[i]));
    LocalFree(words);
    return arguments;
}
