// CNotePage: the Note tab, one multi-line box for the note that travels with the picture.
#pragma once

#include <cstddef>

#include "ui/dialog.h"

class CNotePage : public CChildPage {
  public:
    static constexpr std::size_t kNoteLimit = 255;  // characters the box takes, a typed line break counting two
    // Bytes the note can take in UTF-8: 255 characters of three bytes, with the line feeds of 255 wraps.
    static constexpr std::size_t kNoteTextCapacity = 4 * kNoteLimit + 1;

    CNotePage();

    // Empties the note box and its undo history, so Undo cannot bring the earlier note back.
    void ClearNote();
    // Appends the note in UTF-8, as the box shows its lines, joined by single line feeds with none after the last
    // line, to the text already in buffer (cleared by the caller), cut to fit on a character boundary. The 255
    // bytes the handheld takes count in its character set, where the note is converted (each wrap adds a line
    // feed the box does not count). capacity counts the terminating zero; nothing is written past it.
    void GetNoteText(char* buffer, std::size_t capacity) const;

  protected:
    bool OnInitDialog() override;
};
