#include "settings/registry_key.h"

#include <cstring>
#include <vector>

using platform::RegistryHandle;

CRegistryKey::CRegistryKey(int rootIndex, const char* subkey, bool create) {
    RegistryHandle root = MapRootKey(rootIndex);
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

int CRegistryKey::OpenKey(RegistryHandle root, const char* subkey, RegistryHandle& key, bool create) {
    key = platform::OpenRegistryKey(root, subkey, platform::kKeyAllAccess, create);
    return key == platform::kNoRegistryKey ? 1 : 0;
}

CRegistryKey::~CRegistryKey() {
    platform::CloseRegistryKey(handle_);
}

bool CRegistryKey::IsOpen() const {
    return isOpen_;
}

RegistryHandle CRegistryKey::GetHandle() const {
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
    auto size = static_cast<std::uint32_t>(std::strlen(text) + 1);
    return platform::WriteRegistryValue(handle_, name, platform::RegistryType::String, text, size) ? 0 : 1;
}

int CRegistryKey::WriteDword(std::uint32_t number, const char* name) {
    if (!isOpen_)
        return 1;
    return platform::WriteRegistryValue(handle_, name, platform::RegistryType::Number, &number, sizeof number) ? 0 : 1;
}

int CRegistryKey::ReadValue(void* buffer, std::uint32_t capacity, const char* name) {
    if (name == nullptr)
        return ReadText(static_cast<char*>(buffer), capacity, "");
    if (!isOpen_ || buffer == nullptr)
        return 1;
    std::uint32_t size = capacity;
    return platform::ReadRegistryValue(handle_, name, buffer, size) ? 0 : 1;
}

int CRegistryKey::ReadText(char* buffer, std::uint32_t capacity, const char* name) {
    if (!isOpen_ || buffer == nullptr || capacity == 0)
        return 1;
    // Read aside first: whether the text can be terminated within capacity is known only from its last byte, and a
    // failed read must leave the caller's default in place.
    std::uint32_t size = 0;
    if (!platform::GetRegistryValueSize(handle_, name, size) || size > capacity)
        return 1;
    std::vector<char> text(size);
    if (size > 0 && !platform::ReadRegistryValue(handle_, name, text.data(), size))
        return 1;
    text.resize(size);
    if (text.empty() || text.back() != '\0') {
        if (text.size() == capacity)
            return 1;
        text.push_back('\0');
    }
    std::memcpy(buffer, text.data(), text.size());
    return 0;
}

int CRegistryKey::ReadNumber(std::uint32_t& number, const char* name) {
    return ReadValue(&number, sizeof number, name);
}

int CRegistryKey::DeleteValue(const char* name) {
    if (!isOpen_)
        return 1;
    return platform::DeleteRegistryValue(handle_, name) ? 0 : 1;
}
