// CConverterApp: start-up of the desktop program, with its single-instance guard.
#pragma once

// Every copy of the program on the machine creates this mutex, and the copy whose window runs holds it; a copy that
// finds it there hands its photo over to that window and ends.
inline constexpr char kInstanceMutexName[] = "This is Quoreth Converter 1.0 from Korvane";

class CConverterApp {
  public:
    // Runs the program: when no other copy is running, the main window as a modal dialog until it is closed,
    // with commandLine (the text after the program's name, UTF-8) as the picture to load. A second copy hands the
    // picture's full path to the running window (which opens it as a drop and comes to the front; without a
    // picture it only comes to the front) and ends with 0; while the running copy closes, it waits for it to end,
    // up to 5 seconds, and then runs as the only copy. When the running window does not answer for that long, a
    // box says so and the copy ends with 1. Returns the process's exit code.
    int InitInstance(const char* commandLine);
};
