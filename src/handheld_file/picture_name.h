// How a loaded picture's path becomes its title: the name rules the desktop program and tavirel-convert share.
#pragma once

#include <string>

struct PictureName {
    std::string file_name;  // last path component up to its last dot, lower-cased (UTF-8)
    std::string extension;  // from that dot on, dot included, lower-cased; empty without a dot
};

// Splits path (UTF-8) where its file name starts (platform::FileNameStart) and at the last dot of what follows.
// The file name's letters of Latin-1, Latin Extended-A, Greek and Cyrillic are lower-cased by one fixed table (the
// same on every system), the extension's ASCII letters only; bytes that are no UTF-8 pass unchanged.
PictureName SplitPictureName(const std::string& path);

// text with the letters of Latin-1, Latin Extended-A, Greek and Cyrillic lower-cased by the same fixed table;
// bytes that are no UTF-8 pass unchanged.
std::string LowerCaseText(const std::string& text);

// True for exactly ".jpg", ".jpeg", ".jpe" or ".jfif" (an extension as SplitPictureName gives it, already lower-cased).
bool IsJpegExtension(const std::string& extension);

// True for the names of every photo the programs open: the JPEG ones, ".png", ".heic", ".heif" and ".hif" (lower-
// cased as SplitPictureName gives them).
bool IsPhotoExtension(const std::string& extension);

// The title a freshly loaded picture gets: its lower-cased file name without folder and extension.
std::string PictureTitle(const std::string& path);
