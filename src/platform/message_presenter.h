// How messages for a person reach them: the one presenter every part of the programs shows a message through, a
// message box on Windows, standard error in a console, a recorder in tests.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Error, Exclamation };
enum class MessageAnswer { Ok, Yes, No };

// One message: who owns its box (a window handle on Windows, or null), what it says under which caption, and what
// the person can answer.
struct Message {
    void* owner = nullptr;
    std::string text;
    std::string caption;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
};

using MessagePresenter = std::function<MessageAnswer(const Message& message)>;

// Shows message through the installed presenter or, when none is installed, the platform's default (a modal message
// box on Windows, "caption: text" on standard error elsewhere, answered Ok); gives the person's answer.
MessageAnswer ShowMessage(const Message& message);

// An error with an OK button, owned by the active window: the message of a part that knows no window.
void ShowErrorMessage(const std::string& text, const std::string& caption);

// Installs presenter (an empty one restores the default) and returns the one it replaces. The user-interface
// thread is the only caller, as it is of ShowMessage, except where a console program installs a presenter that
// may be called from any thread.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

// The active window of the calling thread, which owns the boxes of parts that know no window; null where there
// are no windows.
void* ActiveWindow();

// The platform's default presentation, for presenters that only add to it.
MessageAnswer ShowDefaultMessage(const Message& message);

// Installs a presenter for one scope and puts the earlier one back at its end.
class ScopedMessagePresenter {
  public:
    explicit ScopedMessagePresenter(MessagePresenter presenter)
        : previous_(SetMessagePresenter(std::move(presenter))) {}
    ~ScopedMessagePresenter() { SetMessagePresenter(std::move(previous_)); }
    ScopedMessagePresenter(const ScopedMessagePresenter&) = delete;
    ScopedMessagePresenter& operator=(const ScopedMessagePresenter&) = delete;

  private:
    MessagePresenter previous_;
};

}  // namespace platform
