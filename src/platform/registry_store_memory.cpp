// An in-memory registry behind the registry store, for builds without the Windows registry. Like the registry it
// matches key and value names without regard to case and keeps each value's type and bytes as written.
#include "platform/registry_store.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace platform {
namespace {

struct StoredValue {
    RegistryType type;
    std::vector<std::uint8_t> bytes;
};

struct StoredKey {
    std::map<std::string, StoredValue> values;  // by lower-case name
};

// Keys are known by their lower-case full path: the root's number, then each name, all joined by "\".
struct Store {
    std::map<std::string, StoredKey> keys;
    std::map<RegistryHandle, std::string> open;  // handles of opened keys to their paths
    RegistryHandle next = 0x1000;
};

Store& TheStore() {
    static Store store;
    return store;
}

constexpr RegistryHandle kFirstRoot = 1;
constexpr RegistryHandle kRootCount = 3;

std::string Lower(const char* text) {
    std::string out = text != nullptr ? text : "";
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The path of an open key or root handle; false for a handle that names nothing.
bool PathOf(RegistryHandle key, std::string& path) {
    if (key >= kFirstRoot && key < kFirstRoot + kRootCount) {
        path = std::to_string(key);
        return true;
    }
    auto found = TheStore().open.find(key);
    if (found == TheStore().open.end())
        return false;
    path = found->second;
    return true;
}

// The key behind a handle, or null when it was deleted meanwhile.
StoredKey* KeyOf(RegistryHandle key) {
    std::string path;
    if (!PathOf(key, path))
        return nullptr;
    auto found = TheStore().keys.find(path);
    return found == TheStore().keys.end() ? nullptr : &found->second;
}

// The named value of an open key, the name matched without regard to case; null when either is missing.
const StoredValue* ValueOf(RegistryHandle key, const char* name) {
    StoredKey* stored = KeyOf(key);
    if (stored == nullptr)
        return nullptr;
    auto found = stored->values.find(Lower(name));
    return found == stored->values.end() ? nullptr : &found->second;
}

}  // namespace

RegistryHandle GetRegistryRoot(RegistryRoot root) {
    return kFirstRoot + static_cast<RegistryHandle>(root);
}

RegistryHandle OpenRegistryKey(RegistryHandle root, const char* subkey, std::uint32_t /*access*/, bool create) {
    std::string path;
    if (subkey == nullptr || !PathOf(root, path))
        return kNoRegistryKey;
    Store& store = TheStore();
    store.keys.try_emplace(std::to_string(root));  // roots always exist
    if (store.keys.count(path) == 0)
        return kNoRegistryKey;
    std::string names = Lower(subkey);
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t end = names.find('\\', start);
        if (end == std::string::npos)
            end = names.size();
        if (end > start) {
            path += '\\';
            path.append(names, start, end - start);
            if (store.keys.count(path) == 0) {
                if (!create)
                    return kNoRegistryKey;
                store.keys.try_emplace(path);
            }
        }
        start = end + 1;
    }
    RegistryHandle handle = store.next++;
    store.open.emplace(handle, path);
    return handle;
}

void CloseRegistryKey(RegistryHandle key) {
    TheStore().open.erase(key);
}

RegistryRead ReadRegistryValue(RegistryHandle key,
                               const char* name,
                               void* buffer,
                               std::uint32_t& size,
                               RegistryType& type) {
    const StoredValue* value = ValueOf(key, name);
    if (value == nullptr)
        return RegistryRead::Missing;
    const std::vector<std::uint8_t>& bytes = value->bytes;
    type = value->type;
    if (bytes.size() > size)
        return RegistryRead::TooLarge;
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    size = static_cast<std::uint32_t>(bytes.size());
    return RegistryRead::Done;
}

bool WriteRegistryValue(RegistryHandle key, const char* name, RegistryType type, const void* data, std::uint32_t size) {
    StoredKey* stored = KeyOf(key);
    if (stored == nullptr || (data == nullptr && size != 0))
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    stored->values[Lower(name)] = StoredValue{type, std::vector<std::uint8_t>(bytes, bytes + size)};
    return true;
}

bool WriteRegistryUnicodeText(RegistryHandle key, const char* name, const std::string& text) {
    return WriteRegistryValue(key, name, RegistryType::String, text.c_str(),
                              static_cast<std::uint32_t>(text.size() + 1));
}

bool ReadRegistryUnicodeText(RegistryHandle key, const char* name, std::size_t limit, std::string& text) {
    const StoredValue* value = ValueOf(key, name);
    if (value == nullptr || (value->type != RegistryType::String && value->type != RegistryType::ExpandString))
        return false;
    std::string stored(value->bytes.begin(), value->bytes.end());
    stored = stored.substr(0, stored.find('\0'));
    if (stored.size() > limit)
        return false;
    text = stored;
    return true;
}

bool DeleteRegistryValue(RegistryHandle key, const char* name) {
    StoredKey* stored = KeyOf(key);
    return stored != nullptr && stored->values.erase(Lower(name)) == 1;
}

bool DeleteRegistryTree(RegistryHandle root, const char* subkey) {
    RegistryHandle key = OpenRegistryKey(root, subkey, kKeyAllAccess, false);
    std::string path;
    bool found = key != kNoRegistryKey && PathOf(key, path);
    CloseRegistryKey(key);
    if (!found)
        return false;
    Store& store = TheStore();
    store.keys.erase(path);
    const std::string below = path + '\\';
    for (auto it = store.keys.lower_bound(below);
         it != store.keys.end() && it->first.compare(0, below.size(), below) == 0;)
        it = store.keys.erase(it);
    return true;
}

}  // namespace platform
