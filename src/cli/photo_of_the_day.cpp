// The photo of the day is an ordinary conversion, run twice on the photo the date picks, into fixed file names.
#include "cli/photo_of_the_day.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/convert_options.h"
#include "platform/local_time.h"
#include "platform/path_tail.h"

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (month 1 to 12).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // January and February count as the end of the previous year, so years start in March and a
    // leap day is the last day of its year.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1, and year_of_era stays within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const int shifted_month = month > 2 ? month - 3 : month + 9;
    // The fraction yields the days before each month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days. 1970-01-01 becomes year 1969, era 4, year_of_era 369,
    // day_of_year 306 and day_of_era 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

// month must be 1 to 12, since it indexes the table. February has 28 days in 1900 and 29 in 2000.
int DaysInMonth(std::int64_t year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The caller makes sure text reaches at + count. Signs and spaces are refused, and value is left
// partly built on failure.
bool Digits(const std::string& text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// An empty folder gives the bare name, because a separator in front would point to the root.
std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        return folder + platform::kPathSeparator + name;
    return folder + name;
}

// Makes folder when it is missing (its parent must exist); false with the reason when it cannot be a folder.
// disk_failure tells a folder the system could not make (its own reason given) from a name that is taken.
bool EnsureFolder(const std::string& folder, std::string& error, bool& disk_failure) {
    std::error_code code;
    const std::filesystem::path path = std::filesystem::u8path(folder);
    if (std::filesystem::is_directory(path, code))
        return true;
    if (std::filesystem::exists(path, code)) {
        error = "\"" + folder + "\" is not a folder";
        disk_failure = false;
        return false;
    }
    // The system's reason is the one of the failed making, not of a later look.
    std::error_code made;
    if (!std::filesystem::create_directory(path, made) && !std::filesystem::is_directory(path, code)) {
        error = "cannot make the folder \"" + folder + "\": " + made.message();
        disk_failure = true;
        return false;
    }
    return true;
}

}  // namespace

// The length is tested first so that the fixed positions exist. days is written only on success.
bool ParseDayNumber(const std::string& text, std::int64_t& days) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, year) ||
        !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day))
        return false;
    // The month range must be tested before DaysInMonth uses it as an index. 2023-02-29 fails
    // here.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    days = DaysFromCivil(year, month, day);
    return true;
}

// Uses the local calendar date, so the pick changes at local midnight.
std::int64_t TodayDayNumber() {
    const std::time_t now = std::time(nullptr);
    const std::tm local = platform::LocalTime(now);
    return DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// count must not be 0. The second remainder handles days before 1970: day -1 with 3 photos gives
// (-1 + 3) % 3 = 2, the last photo.
std::size_t PhotoIndexForDay(std::int64_t days, std::size_t count) {
    const auto n = static_cast<std::int64_t>(count);
    return static_cast<std::size_t>((days % n + n) % n);
}

// Reports the first conflict found, in the order of the chain, and touches no file.
bool CheckPhotoOfTheDayOptions(const ConvertOptions& options, std::string& error) {
    const char* other = !options.output.empty()                         ? "-o/--output"
                        : options.hotsync_user                          ? "--hotsync"
                        : options.list_users                            ? "--list-users"
                        : !options.preview.empty()                      ? "--preview"
                        : options.conduit_action != ConduitAction::None ? "the conduit options"
                        : options.photo_source                          ? "--photo-source"
                                                                        : nullptr;
    if (other) {
        error = std::string("--photo-of-the-day writes its two files into the site folder; ") + other +
                " does not go with it";
        return false;
    }
    if (options.output_dir.empty()) {
        error = "--photo-of-the-day needs -d SITE, the folder that gets photo_sc/DIZA_04.PRC and DIZA_16.PRC";
        return false;
    }
    if (options.photos.empty()) {
        error = "--photo-of-the-day needs at least one photo (see --help)";
        return false;
    }
    std::int64_t days = 0;
    if (!options.date.empty() && !ParseDayNumber(options.date, days)) {
        error = "--date must be a day written YYYY-MM-DD, not '" + options.date + "'";
        return false;
    }
    return true;
}

int RunPhotoOfTheDay(const ConvertOptions& options,
                     const PhotoConverter& convert,
                     std::ostream& out,
                     std::ostream& err) {
    std::string error;
    if (!CheckPhotoOfTheDayOptions(options, error)) {
        err << "tavirel-convert: " << error << '\n';
        return 2;
    }
    std::int64_t days = 0;
    if (options.date.empty())
        days = TodayDayNumber();
    else
        ParseDayNumber(options.date, days);

    // The folders and wildcards among the photos are expanded already; one that stood for no photo would move
    // every later photo to another day, so it fails the day, and yesterday's files stand.
    const std::vector<std::string>& photos = options.photos;
    bool refused = false;
    for (std::size_t i = 0; i < photos.size() && i < options.photo_refusals.size(); ++i) {
        if (!options.photo_refusals[i].empty()) {
            err << photos[i] << ": " << options.photo_refusals[i] << '\n';
            refused = true;
        }
    }
    if (refused)
        return 1;
    const std::size_t index = PhotoIndexForDay(days, photos.size());
    const std::string& photo = photos[index];
    const std::string site = options.output_dir;
    const std::string folder = Join(site, kPhotoFolder);
    bool disk_failure = false;
    if (!EnsureFolder(site, error, disk_failure) || !EnsureFolder(folder, error, disk_failure)) {
        err << "tavirel-convert: " << error << '\n';
        return disk_failure ? 1 : 2;
    }
    if (!options.quiet)
        out << "photo of the day " << (index + 1) << " of " << photos.size() << ": " << photo << '\n';

    // Each file is exactly what a conversion of that photo with -o writes.
    for (const bool sixteen : {false, true}) {
        ConvertOptions day = options;
        day.photo_of_the_day = false;
        day.photos = {photo};
        day.photo_refusals = {std::string()};
        day.output_dir.clear();
        day.output = Join(folder, sixteen ? kPhotoFile16Levels : kPhotoFile4Levels);
        day.sixteen_levels = sixteen;
        day.pan_center = !options.pan_given || options.pan_center;
        day.jobs = 1;
        if (const int code = convert(day); code != 0)
            return code;
    }
    return 0;
}
