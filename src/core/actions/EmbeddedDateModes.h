#pragma once

#include "metadata/dates/EmbeddedDateField.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnelle {

// Which embedded date of an image or a movie an action reads (source modes) or writes (destination
// modes), and which fields (metadata/dates/EmbeddedDateField.h) a destination writes. The raw values are
// stored in the actions' parameters ("whichTimeStamp" for images, "whichTimeStampForMovies" for movies)
// and in droplets: keep them.

enum class ImageSourceDateMode : std::int64_t {
    useDTOriginalIfNotAvailableUseDTDigitized = 0,
    useDTDigitizedIfNotAvailableUseDTOriginal = 1,
    useDTOriginalOnly = 2,
    useDTDigitizedOnly = 3,
    doNotChange = 4,
};

enum class MovieSourceDateMode : std::int64_t {
    useContentCreation = 0,
    useContentCreationThenDTOriginal = 1,
    useContentCreationThenDTOriginalThenDTDigitized = 2,
    useContentCreationThenDTDigitizedThenDTOriginal = 3,
    useDTOriginal = 4,
    useDTDigitized = 5,
    doNotChange = 6,
    useMediaCreate = 7,
    useContentCreationThenMediaCreate = 8,
    useQuickTimeCreate = 9,
};

enum class ImageDestinationDateMode : std::int64_t {
    setDTOriginal = 0,
    setDTDigitized = 1,
    setDTOriginalAndDTDigitized = 2,
    doNotChange = 3,
};

enum class MovieDestinationDateMode : std::int64_t {
    setContentCreation = 0,
    setDTOriginal = 1,
    setDTDigitized = 2,
    setContentCreationAndDTOriginal = 3,
    doNotChange = 4,
    setMediaCreate = 5,
    setContentCreationAndMediaCreate = 6,
    setQuickTimeCreate = 7,
    setQuickTimeCreateBruteForce = 8,
    setQuickTimeCreation = 9,
};

// The raw value of a retired image source that read DateTimeDigitized; read as useDTDigitizedOnly.
inline constexpr std::int64_t retiredImageSourceRawValue = 5;
// The raw value of a retired image destination that wrote a TIFF create date; read as setDTDigitized.
inline constexpr std::int64_t retiredTIFFCreateDateRawValue = 4;

// Exact conversions: nothing outside the raw ranges.
std::optional<ImageSourceDateMode> imageSourceDateMode(std::int64_t raw);
std::optional<MovieSourceDateMode> movieSourceDateMode(std::int64_t raw);
std::optional<ImageDestinationDateMode> imageDestinationDateMode(std::int64_t raw);
std::optional<MovieDestinationDateMode> movieDestinationDateMode(std::int64_t raw);
// The conversions of stored numbers, which never fail: an image source 5 reads as useDTDigitizedOnly, a
// destination 4 as setDTDigitized, anything else out of range as the first mode.
ImageSourceDateMode imageSourceDateModeMigrating(std::int64_t raw);
ImageDestinationDateMode imageDestinationDateModeMigrating(std::int64_t raw);

// The titles of the pickers' menus (English; the key of the translation).
const char *title(ImageSourceDateMode mode);
const char *title(MovieSourceDateMode mode);
const char *title(ImageDestinationDateMode mode);
const char *title(MovieDestinationDateMode mode);
// The pickers' menus in their order.
const std::vector<ImageSourceDateMode> &imageSourceMenuOrder();
const std::vector<MovieSourceDateMode> &movieSourceMenuOrder();
const std::vector<ImageDestinationDateMode> &imageDestinationMenuOrder();
const std::vector<MovieDestinationDateMode> &movieDestinationMenuOrder();

// What a source mode reads, in the order tried (the first date present is taken); nothing for "Do not change".
std::vector<ExifToolWriteFlag> reads(ImageSourceDateMode mode);
std::vector<ExifToolWriteFlag> reads(MovieSourceDateMode mode);
// The same for a stored number: the retired image source still reads DateTimeDigitized; any other number
// outside the range reads nothing.
std::vector<ExifToolWriteFlag> imageSourceReads(std::int64_t raw);
std::vector<ExifToolWriteFlag> movieSourceReads(std::int64_t raw);

// What a destination mode writes, in the writer's flag order; nothing for "Do not change".
std::vector<ExifToolWriteFlag> writes(ImageDestinationDateMode mode);
std::vector<ExifToolWriteFlag> writes(MovieDestinationDateMode mode);
// The same for a stored number: the retired TIFF mode still writes DateTimeDigitized; any other number
// outside the range writes nothing.
std::vector<ExifToolWriteFlag> imageDestinationWrites(std::int64_t raw);
std::vector<ExifToolWriteFlag> movieDestinationWrites(std::int64_t raw);

} // namespace varnelle
