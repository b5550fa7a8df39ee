// CRegistryKey: one registry key, opened (or created) when built and closed when destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/registry_store.h"

// Root key indexes as callers give them; the program itself uses kCurrentUser everywhere.
inline constexpr int kClassesRoot = 0;
inline constexpr int kCurrentUser = 1;
inline constexpr int kLocalMachine = 2;

// Every operation that reads or writes gives 0 for success and 1 for failure and shows nothing; callers treat a
// failure as an absent or unsaved value and keep their defaults.
class CRegistryKey {
  public:
    // Opens subkey under the root with that index; with create, makes the key when it is missing. Whether that
    // worked is only seen through IsOpen.
    CRegistryKey(int rootIndex, const char* subkey, bool create);
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // The predefined root for an index 0 to 2; no key for any other index.
    virtual platform::RegistryHandle MapRootKey(int index);
    virtual int OpenKey(platform::RegistryHandle root, const char* subkey, platform::RegistryHandle& key, bool create);
    virtual ~CRegistryKey();
    virtual bool IsOpen() const;
    virtual platform::RegistryHandle GetHandle() const;
    virtual int WriteBinary(const void* data, std::uint32_t size, const char* name);
    // Stores the text with its terminating zero, in the ANSI code page (ASCII texts only: tests and stand-ins).
    virtual int WriteString(const char* text, const char* name);
    virtual int WriteDword(std::uint32_t number, const char* name);
    // Copies the value's stored bytes, whatever its type. A value larger than capacity is a failed read and the
    // buffer is left as it was. Without a name the key's unnamed value is read as text.
    virtual int ReadValue(void* buffer, std::uint32_t capacity, const char* name);
    // Reads a text value of the desktop sync software, stored in the ANSI code page, as UTF-8; on success the UTF-8
    // text is terminated within capacity. A text that cannot be terminated
    // within capacity, and a value that is not text (a number, bytes; an unexpanded text counts as text), are
    // failed reads and the buffer is left as
    // it was.
    virtual int ReadText(char* buffer, std::uint32_t capacity, const char* name);
    // ReadText, telling why a read failed.
    enum class TextRead { Done, Missing, NotText, TooLong };
    TextRead ReadTextValue(char* buffer, std::uint32_t capacity, const char* name);
    // Reads up to 4 bytes into number, byte for byte.
    virtual int ReadNumber(std::uint32_t& number, const char* name);
    // The program's own texts in any script (a folder path), in UTF-8; a read fails for a value that is missing,
    // is not text, or is longer than limit bytes.
    int WriteUnicodeText(const std::string& text, const char* name);
    int ReadUnicodeText(std::string& text, std::size_t limit, const char* name);
    virtual int DeleteValue(const char* name);

  private:
    platform::RegistryHandle handle_ = platform::kNoRegistryKey;
    bool isOpen_ = false;
};
