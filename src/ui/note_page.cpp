// The Note page: the box's displayed lines are the note's lines.
#include "ui/note_page.h"

#include <array>
#include <cstring>
#include <string>

#include "ui/resource_ids.h"

CNotePage::CNotePage() : CDialog(ids::kNotePage) {}

bool CNotePage::OnInitDialog() {
    SendMessageA(GetItem(ids::kNoteBox), EM_LIMITTEXT, kNoteLimit, 0);
    return true;
}

void CNotePage::ClearNote() {
    HWND box = GetItem(ids::kNoteBox);
    SendMessageA(box, EM_SETSEL, 0, -1);
    SendMessageA(box, EM_SCROLLCARET, 0, 0);
    SendMessageA(box, WM_CLEAR, 0, 0);
    SendMessageA(box, EM_EMPTYUNDOBUFFER, 0, 0);
}

void CNotePage::GetNoteText(char* buffer, std::size_t capacity) const {
    if (!buffer || capacity == 0)
        return;
    HWND box = GetItem(ids::kNoteBox);
    const LRESULT lines = SendMessageA(box, EM_GETLINECOUNT, 0, 0);
    if (lines <= 0)
        return;

    std::string note;
    for (LRESULT i = 0; i < lines; ++i) {
        // EM_GETLINE takes the buffer's size in its first word and does not terminate the line.
        std::array<char, kNoteLimit + 1> line{};
        const WORD size = static_cast<WORD>(kNoteLimit);
        std::memcpy(line.data(), &size, sizeof size);
        const LRESULT length =
            SendMessageA(box, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
        if (length > 0)
            note.append(line.data(), static_cast<std::size_t>(length));
        if (i < lines - 1)
            note += '\n';
    }

    const void* end = std::memchr(buffer, '\0', capacity);
    if (!end)
        return;
    const std::size_t used = static_cast<std::size_t>(static_cast<const char*>(end) - buffer);
    std::size_t room = capacity - 1 - used;
    if (room > kNoteLimit)
        room = kNoteLimit;
    const std::size_t count = note.size() < room ? note.size() : room;
    std::memcpy(buffer + used, note.data(), count);
    buffer[used + count] = '\0';
}
