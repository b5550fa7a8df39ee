// The Note page: the box's displayed lines are the note's lines.
#include "ui/note_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/system_text.h"
#include "ui/resource_ids.h"

// Limits the box to kNoteLimit characters when the dialog starts, empties it on request and reads
// it back by its displayed lines. Reading joins the lines as UTF-16, converts the result to UTF-8
// once and appends it to the caller's zero-terminated text. The control holds the note, with no
// copy in the class, so both calls need the dialog's window to exist.
CNotePage::CNotePage() : CChildPage(ids::kNotePage) {}

bool CNotePage::OnInitDialog() {
    SendMessageW(GetItem(ids::kNoteBox), EM_LIMITTEXT, kNoteLimit, 0);
    return true;
}

void CNotePage::ClearNote() {
    HWND box = GetItem(ids::kNoteBox);
    // WM_CLEAR deletes just the selection, so the whole text (0 to -1) must be selected first.
    SendMessageW(box, EM_SETSEL, 0, -1);
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
    SendMessageW(box, WM_CLEAR, 0, 0);
    SendMessageW(box, EM_EMPTYUNDOBUFFER, 0, 0);
}

void CNotePage::GetNoteText(char* buffer, std::size_t capacity) const {
    if (!buffer || capacity == 0)
        return;
    HWND box = GetItem(ids::kNoteBox);
    const LRESULT lines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    if (lines <= 0)
        return;

    std::wstring note;
    for (LRESULT i = 0; i < lines; ++i) {
        // EM_GETLINE takes the buffer's size in characters in its first word and does not terminate the line.
        std::array<wchar_t, kNoteLimit + 1> line{};
        line[0] = static_cast<wchar_t>(kNoteLimit);
        const LRESULT length =
            SendMessageW(box, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
        if (length > 0)
            note.append(line.data(), static_cast<std::size_t>(length));
        if (i < lines - 1)
            note += L'\n';
    }
    const std::string text = platform::WideToUtf8(note);

    const void* end = std::memchr(buffer, '\0', capacity);
    if (!end)
        return;
    const std::size_t used = static_cast<std::size_t>(static_cast<const char*>(end) - buffer);
    // The terminator was found inside capacity, so this cannot wrap below zero: capacity 1021 with
    // 20 bytes used leaves room for 1000.
    std::size_t count = std::min(text.size(), capacity - 1 - used);
    // A cut never splits a character.
    while (count > 0 && count < text.size() && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80)
        --count;
    std::memcpy(buffer + used, text.data(), count);
    buffer[used + count] = '\0';
}
