// tavirel-convert --photo-of-the-day: the day's two photo files, 4 and 16 grey levels, in the folder the conduit
// reads (or a web server serves) as its photo source.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

struct ConvertOptions;

// The files the conduit asks for, under the site folder.
inline constexpr char kPhotoFolder[] = "photo_sc";
inline constexpr char kPhotoFile4Levels[] = "DIZA_04.PRC";
inline constexpr char kPhotoFile16Levels[] = "DIZA_16.PRC";

// Days since 1970-01-01 of a date written YYYY-MM-DD (years 0001 to 9999, proleptic Gregorian calendar); false
// for any other text, and for a day the month does not have (2026-02-30).
bool ParseDayNumber(const std::string& text, std::int64_t& days);

// Days since 1970-01-01 of today's local date.
std::int64_t TodayDayNumber();

// The index of the day's photo among count photos: days modulo count, never negative (dates before 1970 too).
std::size_t PhotoIndexForDay(std::int64_t days, std::size_t count);

// Checks the options that go with --photo-of-the-day once they are all read; false with the reason otherwise.
bool CheckPhotoOfTheDayOptions(const ConvertOptions& options, std::string& error);

// Writes SITE/photo_sc/DIZA_04.PRC and DIZA_16.PRC for the day's photo (of the photos as ExpandPhotoArguments
// gives them; an argument that stood for none fails the day), each through a temporary file renamed over
// the old one, so a reader of the folder sees yesterday's file or today's, never half of one. Exit codes as
// RunConvert's: 0 written, 1 the photo failed (the older files stand) or a folder could not be made, 2 a bad argument.
// convert is RunConvert's own conversion, with the title and note it has already checked; it converts the one
// photo of the options it is given into their -o file.
using PhotoConverter = std::function<int(const ConvertOptions& options)>;
int RunPhotoOfTheDay(const ConvertOptions& options,
                     const PhotoConverter& convert,
                     std::ostream& out,
                     std::ostream& err);
