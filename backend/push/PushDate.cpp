/*
 * Turns the send time of a post into seconds since 1970, trying plain digits, then the ISO form,
 * then a long English date. The two date readers only split the text into numbers; both pass them
 * to Utc, which checks the ranges and refuses days the month does not have. Text that none of them
 * can read gives nullopt.
 */
#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backend/push/PushBackend.h"

namespace bv::backend {
namespace {

// The order matters: index plus one is the month number. Names are in lower case because the words
// are lowered before comparing.
const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                               "july",    "august",   "september", "october", "november", "december"};
// Weekdays are recognised only to be skipped; one that does not fit the date is not noticed.
const char* const kDays[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

std::string Lower(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for non-ASCII bytes.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Empty text is refused, so a caller can convert what passes without meeting an empty number.
bool Digits(const std::string& text) {
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!std::isdigit(c))
            return false;
    return true;
}

std::optional<int64_t> Utc(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC whatever the server's time zone, and normalises `tm` in
    // place, which the next test relies on.
    time_t seconds = timegm(&tm);
    // 30 February 2024 comes back as 1 March, and 1 differs from 30; 29 February passes in leap
    // years only.
    if (tm.tm_mday != day)  // 31 April rolled over
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}

// "2024-05-01T12:00:00Z", "2024-05-01 12:00:00+02:00", "2024-05-01T12:00:00.250Z"
std::optional<int64_t> Iso(const std::string& text) {
    int year, month, day, hour, minute, second, used = 0;
    char separator;
    // %n stores how many characters were read and is not counted in the result, so seven means
    // that every field was found.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator, &hour,
                    &minute, &second, &used) != 7 ||
        (separator != 'T' && separator != ' '))
        return std::nullopt;
    std::string rest = text.substr(static_cast<size_t>(used));
    // Fractions are cut off, not rounded: 12:00:00.999 counts as 12:00:00.
    if (!rest.empty() && rest[0] == '.') {
        size_t end = 1;
        while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end])))
            ++end;
        rest.erase(0, end);
    }
    int offset = 0;
    if (rest == "Z" || rest.empty() || rest == " UTC" || rest == " GMT") {
    } else if ((rest[0] == '+' || rest[0] == '-') && (rest.size() == 6 || rest.size() == 5)) {
        int hh, mm;
        std::string zone = rest.substr(1);
        // Brings both forms to four digits: "+02:00" and "+0200" each give "0200".
        if (zone.size() == 5 && zone[2] == ':')
            zone.erase(2, 1);
        if (zone.size() != 4 || !Digits(zone))
            return std::nullopt;
        hh = std::stoi(zone.substr(0, 2)), mm = std::stoi(zone.substr(2));
        offset = (rest[0] == '+' ? 1 : -1) * (hh * 3600 + mm * 60);
    } else {
        return std::nullopt;
    }
    auto utc = Utc(year, month, day, hour, minute, second);
    if (!utc)
        return std::nullopt;
    // The offset is how far local time is ahead of UTC, so it is subtracted: 12:00:00+02:00 has
    // offset 7200 and gives 10:00 UTC.
    return *utc - offset;
}

// "Wednesday, 01 May 2024 12:00:00", "Wednesday, May 1, 2024 12:00:00 PM", optional "GMT"/"UTC".
std::optional<int64_t> LongDate(const std::string& text) {
    // Words are told apart by their form, not their place, so "01 May 2024" and "May 1, 2024" take
    // the same path.
    std::string spaced = text;
    for (char& c : spaced)
        if (c == ',')
            c = ' ';
    std::stringstream stream(spaced);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(Lower(word));
    // Hour starts at -1 because 0 is a real hour; for month, day and year, 0 can stand for not
    // found.
    int month = 0, day = 0, year = 0, hour = -1, minute = 0, second = 0;
    std::string meridiem;
    for (const auto& word : words) {
        bool known = false;
        // A short name must have exactly three letters: "sep" is September, but "sept" is refused.
        for (int m = 0; m < 12; ++m)
            if (word == kMonths[m] || (word.size() == 3 && std::string(kMonths[m]).rfind(word, 0) == 0))
                month = m + 1, known = true;
        for (const char* name : kDays)
            if (word == name || (word.size() == 3 && std::string(name).rfind(word, 0) == 0))
                known = true;
        if (known)
            continue;
        if (word == "am" || word == "pm") {
            meridiem = word;
        } else if (word == "gmt" || word == "utc" || word == "z") {
        } else if (word.find(':') != std::string::npos) {
            // Two fields are enough: "12:30" leaves the seconds at 0.
            if (std::sscanf(word.c_str(), "%d:%d:%d", &hour, &minute, &second) < 2)
                return std::nullopt;
        } else if (Digits(word) && word.size() == 4 && year == 0) {
            year = std::stoi(word);
        } else if (Digits(word) && word.size() <= 2 && day == 0) {
            day = std::stoi(word);
        } else {
            // One unknown word, or a second year or day, rejects the whole text instead of
            // guessing.
            return std::nullopt;
        }
    }
    if (!month || !day || !year || hour < 0)
        return std::nullopt;
    if (!meridiem.empty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        hour = hour % 12 + (meridiem == "pm" ? 12 : 0);
    }
    return Utc(year, month, day, hour, minute, second);
}

}  // namespace

std::optional<int64_t> ParsePushDate(const std::string& text) {
    // Twelve digits always fit in 64 bits, so std::stoll cannot overflow. Digits alone always mean
    // seconds, so "20240501" is not read as a date.
    if (Digits(text) && text.size() <= 12)
        return std::stoll(text);
    if (auto iso = Iso(text))
        return iso;
    return LongDate(text);
}

}  // namespace bv::backend
