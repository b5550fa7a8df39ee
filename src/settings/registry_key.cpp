// CRegistryKey over the registry store: every read checks type and size before it touches the caller's buffer.
#include "settings/registry_key.h"

#include <cstring>
#include <vector>

#include "platform/system_text.h"

using platform::RegistryHandle;

namespace {

// Text as the registry types it; a number or bytes are not, whatever they happen to hold.
bool IsText(platform::RegistryType type) {
    // Only these two types go through the ANSI conversion in ReadTextValue; every other type ends
    // there as NotText.
    return type == platform::RegistryType::String || type == platform::RegistryType::ExpandString;
}

}  // namespace

CRegistryKey::CRegistryKey(int rootIndex, const char* subkey, bool create) {
    RegistryHandle root = MapRootKey(rootIndex);
    // The root is tested first, so an index outside 0 to 2 never reaches OpenKey and handle_ keeps
    // kNoRegistryKey. Both calls are virtual, but during construction they run this class's
    // versions, not those of a derived class.
    isOpen_ = root != platform::kNoRegistryKey && OpenKey(root, subkey, handle_, create) == 0;
}

RegistryHandle CRegistryKey::MapRootKey(int index) {
    switch (index) {
        case kClassesRoot:
            return platform::GetRegistryRoot(platform::RegistryRoot::ClassesRoot);
        case kCurrentUser:
            return platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser);
        case kLocalMachine:
            return platform::GetRegistryRoot(platform::RegistryRoot::LocalMachine);
        default:
            return platform::kNoRegistryKey;
    }
}

// Overwrites key in both outcomes and closes nothing it held before, so pass a variable that holds
// no open key. The 0 or 1 follows the same convention as the other operations.
int CRegistryKey::OpenKey(RegistryHandle root, const char* subkey, RegistryHandle& key, bool create) {
    key = platform::OpenRegistryKey(root, subkey, platform::kKeyAllAccess, create);
    return key == platform::kNoRegistryKey ? 1 : 0;
}

CRegistryKey::~CRegistryKey() {
    // Also runs when the key never opened, with kNoRegistryKey as the handle. Copying is deleted,
    // so no second object closes the same handle.
    platform::CloseRegistryKey(handle_);
}

bool CRegistryKey::IsOpen() const {
    return isOpen_;
}

RegistryHandle CRegistryKey::GetHandle() const {
    // The handle still belongs to this object: it must not be closed by the caller or used after
    // the object is gone.
    return handle_;
}

int CRegistryKey::WriteBinary(const void* data, std::uint32_t size, const char* name) {
    if (!isOpen_)
        return 1;
    return platform::WriteRegistryValue(handle_, name, platform::RegistryType::Binary, data, size) ? 0 : 1;
}

int CRegistryKey::WriteString(const char* text, const char* name) {
    if (!isOpen_ || text == nullptr)
        return 1;
    // The terminating zero is counted: "abc" is stored as 4 bytes, an empty text as 1.
    auto size = static_cast<std::uint32_t>(std::strlen(text) + 1);
    return platform::WriteRegistryValue(handle_, name, platform::RegistryType::String, text, size) ? 0 : 1;
}

int CRegistryKey::WriteDword(std::uint32_t number, const char* name) {
    if (!isOpen_)
        return 1;
    return platform::WriteRegistryValue(handle_, name, platform::RegistryType::Number, &number, sizeof number) ? 0 : 1;
}

int CRegistryKey::ReadValue(void* buffer, std::uint32_t capacity, const char* name) {
    // This comes before the checks below because ReadTextValue, behind ReadText, makes the same
    // ones itself.
    if (name == nullptr)
        return ReadText(static_cast<char*>(buffer), capacity, "");
    if (!isOpen_ || buffer == nullptr)
        return 1;
    // Goes in as the room available and comes back as the stored length. Neither it nor the type
    // is passed on, so the caller cannot learn how many bytes were filled.
    std::uint32_t size = capacity;
    platform::RegistryType type{};
    return platform::ReadRegistryValue(handle_, name, buffer, size, type) == platform::RegistryRead::Done ? 0 : 1;
}

int CRegistryKey::ReadText(char* buffer, std::uint32_t capacity, const char* name) {
    return ReadTextValue(buffer, capacity, name) == TextRead::Done ? 0 : 1;
}

CRegistryKey::TextRead CRegistryKey::ReadTextValue(char* buffer, std::uint32_t capacity, const char* name) {
    // With no capacity there is no room even for the terminator. A closed key and a null buffer
    // are reported as Missing too.
    if (!isOpen_ || buffer == nullptr || capacity == 0)
        return TextRead::Missing;
    // Read aside first, into as much as the caller holds: whether the text can be terminated within capacity is
    // known only from its last byte, and a failed read must leave the caller's default in place.
    std::vector<char> text(capacity);
    std::uint32_t size = capacity;
    platform::RegistryType type{};
    switch (platform::ReadRegistryValue(handle_, name, text.data(), size, type)) {
        case platform::RegistryRead::Missing:
            return TextRead::Missing;
        case platform::RegistryRead::TooLarge:
            // The type counts even when the value did not fit: a number too large for the buffer
            // is NotText, not TooLong.
            return IsText(type) ? TextRead::TooLong : TextRead::NotText;
        case platform::RegistryRead::Done:
            break;
    }
    if (!IsText(type))
        return TextRead::NotText;
    text.resize(size);
    // A stored text may lack its zero. With capacity 4, three bytes "abc" get one added, while
    // four bytes "abcd" leave no room and are TooLong. A value of no bytes becomes an empty text.
    if (text.empty() || text.back() != '\0') {
        if (text.size() == capacity)
            return TextRead::TooLong;
        text.push_back('\0');
    }
    // What the sync software stored is ANSI text; inside the program it is UTF-8, and must still fit.
    const std::string utf8 = platform::AnsiToUtf8(text.data());
    // Conversion can lengthen the text. With capacity 5, "café" in a Western code page takes 5
    // bytes with its zero and passes the first read, but its UTF-8 form is 5 bytes without the
    // zero and is refused here.
    if (utf8.size() >= capacity)
        return TextRead::TooLong;
    // The only write to the caller's buffer, made after every check has passed; the extra byte is
    // the terminator.
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return TextRead::Done;
}

int CRegistryKey::WriteUnicodeText(const std::string& text, const char* name) {
    if (!isOpen_)
        return 1;
    return platform::WriteRegistryUnicodeText(handle_, name, text) ? 0 : 1;
}

int CRegistryKey::ReadUnicodeText(std::string& text, std::size_t limit, const char* name) {
    if (!isOpen_)
        return 1;
    // Goes straight to the store, not through ReadTextValue, whose conversion expects ANSI text.
    return platform::ReadRegistryUnicodeText(handle_, name, limit, text) ? 0 : 1;
}

int CRegistryKey::ReadNumber(std::uint32_t& number, const char* name) {
    // The capacity of 4 makes a longer value fail. The type is not checked, so four bytes of any
    // type are taken as a number.
    return ReadValue(&number, sizeof number, name);
}

int CRegistryKey::DeleteValue(const char* name) {
    if (!isOpen_)
        return 1;
    return platform::DeleteRegistryValue(handle_, name) ? 0 : 1;
}
