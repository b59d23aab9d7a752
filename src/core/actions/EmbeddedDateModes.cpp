/*
 * Turns the raw numbers stored for the image and movie date pickers into modes, and modes into
 * titles, menu positions and the lists of date fields to read or write. A stored number passes a
 * range check first; the Migrating conversions then fall back to a mode, while the Reads and
 * Writes functions taking a number fall back to an empty list. Retired numbers are tested before
 * that check, because they lie just outside the current ranges. Apart from the constant menu
 * lists, built on first use, nothing is kept between calls.
 */
#include "core/actions/EmbeddedDateModes.h"

#include "bricks/variables/RawRepresentation.h"

namespace varnelle {

namespace {
// `last` is the highest raw value of Mode, not the number of modes, and the values must run from 0
// without gaps. A mode added at the end of an enum stays unreachable from stored numbers until its
// caller here passes the higher limit.
template <typename Mode> std::optional<Mode> inRange(std::int64_t raw, std::int64_t last)
{
    return enumerationCase<Mode>(raw, std::int64_t(0), last);
}
} // namespace

std::optional<ImageSourceDateMode> imageSourceDateMode(std::int64_t raw)
{
    // 4 is doNotChange, the highest image source. The retired 5 therefore gives nothing here;
    // callers that have to honour it test for it before calling.
    return inRange<ImageSourceDateMode>(raw, 4);
}

std::optional<MovieSourceDateMode> movieSourceDateMode(std::int64_t raw)
{
    return inRange<MovieSourceDateMode>(raw, 9);
}

std::optional<ImageDestinationDateMode> imageDestinationDateMode(std::int64_t raw)
{
    // The limit is 3, so 4 gives nothing here although it is doNotChange for image sources and
    // movie destinations. Raw numbers of one enum must not be passed to another's conversion.
    return inRange<ImageDestinationDateMode>(raw, 3);
}

std::optional<MovieDestinationDateMode> movieDestinationDateMode(std::int64_t raw)
{
    // Movies have no retired numbers: 0 to 9 are all current modes, so 10 or -1 gives nothing.
    return inRange<MovieDestinationDateMode>(raw, 9);
}

ImageSourceDateMode imageSourceDateModeMigrating(std::int64_t raw)
{
    // The test has to come before the fallback: 5 would otherwise become the first mode and read
    // DateTimeOriginal ahead of DateTimeDigitized. With it, 5 gives useDTDigitizedOnly, 4 gives
    // doNotChange, and 6 or -1 gives the first mode.
    if (raw == retiredImageSourceRawValue)
        return ImageSourceDateMode::useDTDigitizedOnly;
    return imageSourceDateMode(raw).value_or(ImageSourceDateMode::useDTOriginalIfNotAvailableUseDTDigitized);
}

ImageDestinationDateMode imageDestinationDateModeMigrating(std::int64_t raw)
{
    // A stored 4 keeps writing DateTimeDigitized instead of falling to setDTOriginal, which would
    // change a different field. A new mode must not take the number 4, since this test would catch
    // it first.
    if (raw == retiredTIFFCreateDateRawValue)
        return ImageDestinationDateMode::setDTDigitized;
    return imageDestinationDateMode(raw).value_or(ImageDestinationDateMode::setDTOriginal);
}

const char *title(ImageSourceDateMode mode)
{
    // The switch has no default, so a compiler can warn when a new mode lacks a title. The return
    // after it serves a value cast from a number that matches no enumerator.
    switch (mode) {
    case ImageSourceDateMode::useDTOriginalIfNotAvailableUseDTDigitized:
        return "Use DateTimeOriginal (if not available use DateTimeDigitized)";
    case ImageSourceDateMode::useDTDigitizedIfNotAvailableUseDTOriginal:
        return "Use DateTimeDigitized (if not available use DateTimeOriginal)";
    case ImageSourceDateMode::useDTOriginalOnly: return "Use only DateTimeOriginal";
    case ImageSourceDateMode::useDTDigitizedOnly: return "Use only DateTimeDigitized";
    case ImageSourceDateMode::doNotChange: return "Do not change";
    }
    return "";
}

const char *title(MovieSourceDateMode mode)
{
    using M = MovieSourceDateMode;
    switch (mode) {
    case M::useContentCreation: return "Use Content Creation Date";
    case M::useContentCreationThenDTOriginal: return "Use Content Creation Date, then DateTimeOriginal";
    case M::useContentCreationThenDTOriginalThenDTDigitized: return "Use Content Creation Date, then DT Original, DT Digitized";
    case M::useContentCreationThenDTDigitizedThenDTOriginal: return "Use Content Creation Date, then DT Digitized, DT Original";
    case M::useDTOriginal: return "Use DateTimeOriginal";
    case M::useDTDigitized: return "Use DateTimeDigitized";
    case M::doNotChange: return "Do not change";
    case M::useMediaCreate: return "Use Media Create Date";
    case M::useContentCreationThenMediaCreate: return "Use Content Creation Date, then Media Create Date (default)";
    case M::useQuickTimeCreate: return "Use QuickTime Create Date";
    }
    // Reached only with a value that is no enumerator, for example one cast from 12; a number that
    // went through movieSourceDateMode() cannot get here.
    return "";
}

const char *title(ImageDestinationDateMode mode)
{
    switch (mode) {
    case ImageDestinationDateMode::setDTOriginal: return "Set DateTimeOriginal (default)";
    case ImageDestinationDateMode::setDTDigitized: return "Set DateTimeDigitized (for scanners)";
    case ImageDestinationDateMode::setDTOriginalAndDTDigitized: return "Set DateTimeOriginal & DateTimeDigitized";
    case ImageDestinationDateMode::doNotChange: return "Do not change";
    }
    return "";
}

const char *title(MovieDestinationDateMode mode)
{
    using M = MovieDestinationDateMode;
    switch (mode) {
    case M::setContentCreation: return "Set Content Creation Date";
    case M::setDTOriginal: return "Set DateTimeOriginal";
    case M::setDTDigitized: return "Set DateTimeDigitized";
    case M::setContentCreationAndDTOriginal: return "Set Content Creation Date & DateTimeOriginal";
    case M::doNotChange: return "Do not change";
    case M::setMediaCreate: return "Set Media Create Date";
    case M::setContentCreationAndMediaCreate: return "Set Content Creation & Media Create Date (default)";
    case M::setQuickTimeCreate: return "Set QuickTime Create Date";
    case M::setQuickTimeCreateBruteForce: return "Use Apple Photos Brute Force Mode";
    case M::setQuickTimeCreation: return "Set QuickTime Creation Date";
    }
    return "";
}

const std::vector<ImageSourceDateMode> &imageSourceMenuOrder()
{
    using M = ImageSourceDateMode;
    // Here the menu order equals the raw order, so position 3 is raw value 3. That does not hold
    // for the movie menus, so a menu position has to be translated through the list before it is
    // stored.
    static const std::vector<M> order{M::useDTOriginalIfNotAvailableUseDTDigitized,
                                      M::useDTDigitizedIfNotAvailableUseDTOriginal, M::useDTOriginalOnly,
                                      M::useDTDigitizedOnly, M::doNotChange};
    return order;
}

const std::vector<MovieSourceDateMode> &movieSourceMenuOrder()
{
    // The lambda runs once, on the first call, and C++ makes that initialisation thread-safe.
    // Later calls return a reference to the same vector, which stays valid until the program's
    // static objects are destroyed.
    static const std::vector<MovieSourceDateMode> order = [] {
        std::vector<MovieSourceDateMode> modes;
        // Raw values in display order: the modes numbered 7, 9 and 8 stand directly after 0, and
        // doNotChange (6) closes the menu. Position 1 thus means raw value 7, useMediaCreate. The
        // cast below checks nothing, so a number must be an existing mode and appear once; a mode
        // left out could not be found in the menu.
        for (const int raw : {0, 7, 9, 8, 1, 2, 3, 4, 5, 6})
            modes.push_back(MovieSourceDateMode(raw));
        return modes;
    }();
    return order;
}

const std::vector<ImageDestinationDateMode> &imageDestinationMenuOrder()
{
    using M = ImageDestinationDateMode;
    static const std::vector<M> order{M::setDTOriginal, M::setDTDigitized, M::setDTOriginalAndDTDigitized,
                                      M::doNotChange};
    return order;
}

const std::vector<MovieDestinationDateMode> &movieDestinationMenuOrder()
{
    static const std::vector<MovieDestinationDateMode> order = [] {
        std::vector<MovieDestinationDateMode> modes;
        // The default, 6 (both Content Creation and Media Create), comes first and doNotChange (4)
        // last. Position 0 therefore stores 6, not 0. Reordering this list changes only the menu,
        // whereas renumbering the enum would change the meaning of stored settings.
        for (const int raw : {6, 0, 5, 7, 9, 1, 2, 3, 8, 4})
            modes.push_back(MovieDestinationDateMode(raw));
        return modes;
    }();
    return order;
}

std::vector<ExifToolWriteFlag> reads(ImageSourceDateMode mode)
{
    using F = ExifToolWriteFlag;
    using M = ImageSourceDateMode;
    switch (mode) {
    // The order inside the braces is the fallback order: DateTimeDigitized matters only when
    // DateTimeOriginal is absent. Swapping the two would turn this mode into the next one.
    case M::useDTOriginalIfNotAvailableUseDTDigitized: return {F::dateTimeOriginal, F::dateTimeDigitized};
    case M::useDTDigitizedIfNotAvailableUseDTOriginal: return {F::dateTimeDigitized, F::dateTimeOriginal};
    case M::useDTOriginalOnly: return {F::dateTimeOriginal};
    case M::useDTDigitizedOnly: return {F::dateTimeDigitized};
    case M::doNotChange: return {};
    }
    return {};
}

std::vector<ExifToolWriteFlag> reads(MovieSourceDateMode mode)
{
    using F = ExifToolWriteFlag;
    using M = MovieSourceDateMode;
    switch (mode) {
    case M::useContentCreation: return {F::contentCreationDate};
    case M::useContentCreationThenDTOriginal: return {F::contentCreationDate, F::dateTimeOriginal};
    case M::useContentCreationThenDTOriginalThenDTDigitized:
        // Three candidates in falling priority. A movie with no Content Creation Date but with
        // both others yields DateTimeOriginal here and DateTimeDigitized in the next mode.
        return {F::contentCreationDate, F::dateTimeOriginal, F::dateTimeDigitized};
    case M::useContentCreationThenDTDigitizedThenDTOriginal:
        return {F::contentCreationDate, F::dateTimeDigitized, F::dateTimeOriginal};
    case M::useDTOriginal: return {F::dateTimeOriginal};
    // Like the other single-date modes, "Use DateTimeDigitized" reads only that date.
    case M::useDTDigitized: return {F::dateTimeDigitized};
    case M::doNotChange: return {};
    case M::useMediaCreate: return {F::mediaCreateDate};
    case M::useContentCreationThenMediaCreate: return {F::contentCreationDate, F::mediaCreateDate};
    case M::useQuickTimeCreate: return {F::quickTimeCreateDate};
    }
    return {};
}

std::vector<ExifToolWriteFlag> imageSourceReads(std::int64_t raw)
{
    // The migrating conversion is not used because it would turn an unknown number into the first
    // mode and so read a date nobody chose. Here 5 gives DateTimeDigitized, while 6 gives an empty
    // list.
    if (raw == retiredImageSourceRawValue)
        return reads(ImageSourceDateMode::useDTDigitizedOnly);
    const std::optional<ImageSourceDateMode> mode = imageSourceDateMode(raw);
    return mode ? reads(*mode) : std::vector<ExifToolWriteFlag>{};
}

std::vector<ExifToolWriteFlag> movieSourceReads(std::int64_t raw)
{
    const std::optional<MovieSourceDateMode> mode = movieSourceDateMode(raw);
    return mode ? reads(*mode) : std::vector<ExifToolWriteFlag>{};
}

std::vector<ExifToolWriteFlag> writes(ImageDestinationDateMode mode)
{
    using F = ExifToolWriteFlag;
    switch (mode) {
    case ImageDestinationDateMode::setDTOriginal: return {F::dateTimeOriginal};
    case ImageDestinationDateMode::setDTDigitized: return {F::dateTimeDigitized};
    // Unlike a list of dates to read, this is no fallback chain: both fields are written.
    case ImageDestinationDateMode::setDTOriginalAndDTDigitized: return {F::dateTimeOriginal, F::dateTimeDigitized};
    case ImageDestinationDateMode::doNotChange: return {};
    }
    return {};
}

std::vector<ExifToolWriteFlag> writes(MovieDestinationDateMode mode)
{
    using F = ExifToolWriteFlag;
    using M = MovieDestinationDateMode;
    switch (mode) {
    case M::setContentCreation: return {F::contentCreationDate};
    case M::setDTOriginal: return {F::dateTimeOriginal};
    case M::setDTDigitized: return {F::dateTimeDigitized};
    case M::setContentCreationAndDTOriginal: return {F::contentCreationDate, F::dateTimeOriginal};
    case M::doNotChange: return {};
    case M::setMediaCreate: return {F::mediaCreateDate};
    case M::setContentCreationAndMediaCreate: return {F::contentCreationDate, F::mediaCreateDate};
    case M::setQuickTimeCreate: return {F::quickTimeCreateDate};
    // Yields a flag of its own rather than quickTimeCreateDate, so code that looks for the plain
    // QuickTime flag does not find it in this mode.
    case M::setQuickTimeCreateBruteForce: return {F::bruteForceQuickTime};
    case M::setQuickTimeCreation: return {F::quickTimeCreationDate};
    }
    return {};
}

std::vector<ExifToolWriteFlag> imageDestinationWrites(std::int64_t raw)
{
    // Answers directly, with the same field that writes() gives for setDTDigitized; the two must
    // stay in step. Without this test a stored 4 would write nothing.
    if (raw == retiredTIFFCreateDateRawValue)
        return {ExifToolWriteFlag::dateTimeDigitized};
    const std::optional<ImageDestinationDateMode> mode = imageDestinationDateMode(raw);
    return mode ? writes(*mode) : std::vector<ExifToolWriteFlag>{};
}

std::vector<ExifToolWriteFlag> movieDestinationWrites(std::int64_t raw)
{
    const std::optional<MovieDestinationDateMode> mode = movieDestinationDateMode(raw);
    // An empty list can mean doNotChange (4) or an unknown number such as 10. A caller that must
    // tell them apart has to ask movieDestinationDateMode().
    return mode ? writes(*mode) : std::vector<ExifToolWriteFlag>{};
}

} // namespace varnelle
