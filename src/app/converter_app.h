// CConverterApp: start-up of the desktop program, with its single-instance guard.
#pragma once

// Every copy of the program on the machine creates this mutex; a copy that finds it there ends at once.
inline constexpr char kInstanceMutexName[] = "This is Quoreth Converter 1.0 from Korvane";

class CConverterApp {
  public:
    // Runs the program: when no other copy is running, the main window as a modal dialog until it is closed,
    // with commandLine (the text after the program's name, UTF-8) as the picture to load. A second copy ends at
    // once, silently. Returns the process's exit code.
    int InitInstance(const char* commandLine);
};
