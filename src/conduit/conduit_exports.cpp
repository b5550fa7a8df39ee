// The five entry points the HotSync Manager calls, with C linkage and the C calling convention.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "conduit/conduit_action_dialog.h"
#include "conduit/conduit_identity.h"
#include "conduit/photo_source_setting.h"
#include "conduit/photo_transfer.h"
#include "conduit/win32_conduit_host.h"

// The library's own module, so that strings and the dialog come from our resources and never from the host's.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

HINSTANCE OwnModule() {
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

using ProgressCallback = std::int32_t(__cdecl*)(const char*);

}  // namespace

extern "C" {

std::int32_t __cdecl OpenConduit(ProgressCallback, const void* sync_properties) {
    std::int32_t action = 0;
    std::memcpy(&action, sync_properties, sizeof action);
    // No exception may cross into the HotSync Manager; a failure here is reported like an unreadable file.
    try {
        conduit::CWin32ConduitHost host(OwnModule(), conduit::DownloadBoundForThisProcess());
        return conduit::CPhotoTransfer(host).Run(action);
    } catch (const std::exception&) {
        return 1;
    }
}

std::int32_t __cdecl GetConduitName(char* buffer, std::uint16_t length) {
    return conduit::CopyConduitName(buffer, length);
}

std::uint32_t __cdecl GetConduitVersion() {
    return conduit::kConduitVersion;
}

std::int32_t __cdecl GetConduitInfo(std::int32_t info_type, const void* request, void* output, std::uint32_t* size) {
    return conduit::AnswerConduitInfo(info_type, request, output, size);
}

std::int32_t __cdecl ConfigureConduit(void* sync_preference) {
    auto* record = static_cast<unsigned char*>(sync_preference);
    std::int32_t kind = conduit::kPreferenceUnchanged;
    std::memcpy(record + conduit::kPreferenceKindOffset, &kind, sizeof kind);
    std::int32_t action = 0;
    std::memcpy(&action, record + conduit::kPreferenceActionOffset, sizeof action);

    try {
        conduit::CConduitActionDialog dialog(OwnModule(), nullptr);
        dialog.SetConduitName(conduit::kConduitName);
        dialog.SetChoice(conduit::PreselectedChoice(action));
        // A value the conduit cannot read shows as an empty box, and stays as it is unless the box is changed.
        std::string source;
        if (!conduit::ReadPhotoSourceSetting(source))
            source.clear();
        dialog.SetPhotoSource(source);
        if (dialog.DoModal() != IDOK)
            return -1;
        action = conduit::ActionForChoice(dialog.GetChoice());
        kind = dialog.IsSetAsDefault() ? conduit::kPreferencePermanent : conduit::kPreferenceNextSyncOnly;
        if (dialog.GetPhotoSource() != source)
            conduit::WritePhotoSourceSetting(dialog.GetPhotoSource());
    } catch (const std::exception&) {
        return -1;
    }
    std::memcpy(record + conduit::kPreferenceActionOffset, &action, sizeof action);
    std::memcpy(record + conduit::kPreferenceKindOffset, &kind, sizeof kind);
    return 0;
}

}  // extern "C"
