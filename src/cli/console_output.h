// tavirel-convert's standard output and error on Windows: its lines are UTF-8 inside, as every text here.
#pragma once

#include <windows.h>

#include <streambuf>
#include <string>
#include <vector>

// A stream buffer over a standard handle. To a console the text goes through WriteConsoleW, so that names in
// any script show as they are whatever the console's code page; to a file or a pipe it goes as UTF-8 bytes,
// unchanged, for the program that reads them. Written out at every line's end and at every flush.
class ConsoleOutput : public std::streambuf {
  public:
    explicit ConsoleOutput(DWORD standardHandle);
    ~ConsoleOutput() override;
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    void WriteOut();

    HANDLE handle_;
    bool console_ = false;
    std::string pending_;
};

// The program's arguments after its name, in UTF-8, from the wide command line.
std::vector<std::string> CommandLineArguments();
