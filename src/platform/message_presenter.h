// How messages for a person reach them: a message box on Windows, standard error in a console,
// a recorder in tests.
#pragma once

#include <functional>
#include <string>

namespace platform {

using MessageSink = std::function<void(const std::string& text, const std::string& caption)>;

// Shows text with caption, an OK button and the error icon, through the installed sink or, when
// none is installed, the platform's default (a message box owned by the active window on Windows,
// "caption: text" on standard error elsewhere).
void ShowErrorMessage(const std::string& text, const std::string& caption);

// Installs sink (an empty one restores the default) and returns the one it replaces.
MessageSink SetMessageSink(MessageSink sink);

// The platform's default presentation, for sinks that only add to it.
void ShowDefaultErrorMessage(const std::string& text, const std::string& caption);

// Installs a sink for one scope and puts the earlier one back at its end.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink sink) : previous_(SetMessageSink(std::move(sink))) {}
    ~ScopedMessageSink() { SetMessageSink(std::move(previous_)); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink previous_;
};

}  // namespace platform
