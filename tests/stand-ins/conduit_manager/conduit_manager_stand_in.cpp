// Stand-in Conduit Manager (CondMgr.dll): keeps its registrations, reads its switches and records its calls in
// text files beside itself, so that a test can set it up, run the installer and read back what happened.
//
// condmgr-registrations.txt  one line a registered creator: creator|name|directory|file|priority
// condmgr-switches.txt       lines, read at every call:
//                              version N          CmGetLibVersion answers N (decimal or 0x hex; else 2)
//                              install-result N   CmInstallCreator answers N, registering only when N is 0
//                                                 (else: -1005 for a registered creator, 0 with a new one)
//                              fail ENTRY         that entry point answers -1 and changes nothing
// condmgr-calls.txt          one line a call: its name and arguments ("CmInstallCreator Qrth 0")
//
// The library is built once whole and once without each of some entry points (see CMakeLists.txt).
#include <windows.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr long kNotFound = -1002;
constexpr long kAlreadyThere = -1005;
constexpr long kSwitchedFailure = -1;

HMODULE self = nullptr;
// What CmGetConduitByCreator hands out for a registered creator; the installer only checks it is not null.
int conduitRecord = 0;

std::string Beside(const char* name) {
    std::array<char, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameA(self, path.data(), static_cast<DWORD>(path.size()));
    std::string text(path.data(), length);
    return text.substr(0, text.find_last_of('\\') + 1) + name;
}

std::vector<std::string> ReadLines(const char* name) {
    std::vector<std::string> lines;
    std::ifstream in(Beside(name));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

void Record(const std::string& call) {
    std::ofstream(Beside("condmgr-calls.txt"), std::ios::app | std::ios::binary) << call << '\n';
}

// The number after "key " in the switches, when there is such a line.
bool Switch(const std::string& key, long& value) {
    for (const std::string& line : ReadLines("condmgr-switches.txt")) {
        if (line.compare(0, key.size() + 1, key + " ") == 0) {
            value = static_cast<long>(std::strtoll(line.c_str() + key.size() + 1, nullptr, 0));
            return true;
        }
    }
    return false;
}

bool Failing(const char* entry) {
    const std::string wanted = std::string("fail ") + entry;
    for (const std::string& line : ReadLines("condmgr-switches.txt")) {
        if (line == wanted)
            return true;
    }
    return false;
}

struct Registration {
    std::string creator, name, directory, file, priority = "0";
};

std::vector<Registration> ReadRegistrations() {
    std::vector<Registration> registrations;
    for (const std::string& line : ReadLines("condmgr-registrations.txt")) {
        std::array<std::string, 5> fields;
        std::istringstream in(line);
        for (std::string& field : fields)
            std::getline(in, field, '|');
        registrations.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return registrations;
}

void WriteRegistrations(const std::vector<Registration>& registrations) {
    std::ofstream out(Beside("condmgr-registrations.txt"), std::ios::trunc | std::ios::binary);
    for (const Registration& r : registrations)
        out << r.creator << '|' << r.name << '|' << r.directory << '|' << r.file << '|' << r.priority << '\n';
}

// Changes one field of a registered creator; the answer a set step gives.
long Update(const char* entry, const char* creator, std::string Registration::*field, const std::string& value) {
    Record(std::string(entry) + " " + creator + " " + value);
    if (Failing(entry))
        return kSwitchedFailure;
    std::vector<Registration> registrations = ReadRegistrations();
    for (Registration& r : registrations) {
        if (r.creator == creator) {
            r.*field = value;
            WriteRegistrations(registrations);
            return 0;
        }
    }
    return kNotFound;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}

long WINAPI CmGetLibVersion() {
    Record("CmGetLibVersion");
    long version = 2;
    Switch("version", version);
    return version;
}

long WINAPI CmGetConduitByCreator(const char* creator, void** conduit) {
    Record(std::string("CmGetConduitByCreator ") + creator);
    if (Failing("CmGetConduitByCreator"))
        return kSwitchedFailure;
    for (const Registration& r : ReadRegistrations()) {
        if (r.creator == creator) {
            *conduit = &conduitRecord;
            return 0;
        }
    }
    return kNotFound;
}

long WINAPI CmInstallCreator(const char* creator, int type) {
    Record(std::string("CmInstallCreator ") + creator + " " + std::to_string(type));
    if (Failing("CmInstallCreator"))
        return kSwitchedFailure;
    std::vector<Registration> registrations = ReadRegistrations();
    bool registered = false;
    for (const Registration& r : registrations)
        registered = registered || r.creator == creator;
    long result = registered ? kAlreadyThere : 0;
    Switch("install-result", result);
    if (result == 0 && !registered) {
        registrations.push_back({creator, "", "", "", "0"});
        WriteRegistrations(registrations);
    }
    return result;
}

long WINAPI CmSetCreatorName(const char* creator, const char* name) {
    return Update("CmSetCreatorName", creator, &Registration::name, name);
}

long WINAPI CmSetCreatorDirectory(const char* creator, const char* directory) {
    return Update("CmSetCreatorDirectory", creator, &Registration::directory, directory);
}

long WINAPI CmSetCreatorFile(const char* creator, const char* file) {
    return Update("CmSetCreatorFile", creator, &Registration::file, file);
}

long WINAPI CmSetCreatorPriority(const char* creator, int priority) {
    return Update("CmSetCreatorPriority", creator, &Registration::priority, std::to_string(priority));
}

long WINAPI CmRemoveConduitByCreatorID(const char* creator) {
    Record(std::string("CmRemoveConduitByCreatorID ") + creator);
    if (Failing("CmRemoveConduitByCreatorID"))
        return kSwitchedFailure;
    std::vector<Registration> registrations = ReadRegistrations();
    std::vector<Registration> kept;
    for (const Registration& r : registrations) {
        if (r.creator != creator)
            kept.push_back(r);
    }
    WriteRegistrations(kept);
    return kept.size() < registrations.size() ? 0 : kNotFound;
}

}  // extern "C"
