// The ten editable tag fields and the texts that compare and describe two
// tag records. Pure functions; any thread (labels go through the
// translation table, which is safe everywhere).
#pragma once

#include "library/TrackTags.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// Index of one editable field of a TrackTags: 0 title, 1 artist, 2 album,
// 3 album artist, 4 year, 5 genre, 6 track, 7 track total, 8 disc, 9 disc
// total. Any index above 9 stands for the disc total.
using TagField = int;
inline constexpr int kTagFieldCount = 10;

// The German label of a field ("Titel" ... "von").
const char* tagFieldLabel(TagField field);
bool tagFieldIsNumber(TagField field);

// Texts as stored; numbers in decimal, empty for 0 or less.
std::string getTagField(const TrackTags& tags, TagField field);
// Texts unchanged; numbers from the leading integer (white space, sign,
// digits), saturated to 0..9999 without ever overflowing.
void setTagField(TrackTags& tags, TagField field, std::string_view text);
int parseTagNumber(std::string_view text);

// "Titel, Track, Cover": the changed fields, number and total named once.
std::string describeTagChanges(const TrackTags& before, const TrackTags& after, bool coverAdded);
// One "label: old  →  new" line per changed field.
std::string describeTagChangeLines(const TrackTags& before, const TrackTags& after);
// Every member equal; a NaN duration or gain is never equal.
bool tagsEqual(const TrackTags& a, const TrackTags& b);

// The non-empty text met most often; equal counts: the smallest in byte
// order; none: empty.
std::string mostFrequentText(const std::vector<std::string>& texts);

// The last path component as UTF-8.
std::string fileNameUtf8(const std::filesystem::path& path);
std::string pathUtf8(const std::filesystem::path& path);
// The text cut to at most `bytes` bytes at a character boundary.
std::string cutUtf8(std::string_view text, size_t bytes);

}  // namespace quor
