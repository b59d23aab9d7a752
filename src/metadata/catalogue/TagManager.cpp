/*
 * Expands one constant table of space-separated identifiers into the lists and hashes that tell
 * which metadata columns exist, how they are grouped and which source supplies a key. The build
 * functions read that table and add a few keys by hand; the constructor runs them, and the results
 * are const from then on. shared() triggers the build on its first call, after which sourceFor and
 * translateColumnName are plain hash lookups. The category names serve as lookup keys here as well
 * as display texts, so a rename must be made both in the table and in the builders that spell the
 * name out.
 */
#include "metadata/catalogue/TagManager.h"

#include "metadata/catalogue/PreviewKeys.h"

#include <QCoreApplication>

namespace varnelle {

namespace {

using Space = TagManager::DescriptiveTagSpace;

// One row of the table below. name is the untranslated text: categoryNamed compares with it, and
// buildLocalizedTagCategories repeats it as the text to translate.
struct Category {
    const char *name;
    Space space;
    // Adjacent string literals join without a gap, so a continued piece must end in a space.
    // Without it the last identifier of one piece and the first of the next would fuse into one.
    const char *entries; // space-separated, "-" for separators
};

// The eleven categories in display order.
const Category categories[] = {
    {"Basic", Space::Basic,
     "name file_name file_name_without_any_extensions - relative_path absolute_parent_path absolute_path - "
     "creation_date modification_date parent"},
    {"Size", Space::Size, "human_readable_size size_in_bytes size_in_kb size_in_mb"},
    {"Spotlight", Space::Spotlight,
     "contentcreationdate contentmodificationdate - dateadded downloadDate timestamp - title headline authors "
     "editors participants album copyright editorialInstructions comment version contenttype keywords wherefroms - "
     "make model lensmodel focallength aperature fnumber exposuretimeseconds exposureprogram isospeed exifversion - "
     "pixelheight pixelwidth pixelcount resolutionwidthdpi resolutionheightdpi colorspace colorprofilename - "
     "namedlocation city stateorprovince country latitude longitude altitude speed gpstrack exifgpsversion "
     "imagedirection - duration human_readable_duration audiobitrate bitspersample totalbitrate videobitrate codecs "
     "mediatypes"},
    {"Image", Space::BasicImage,
     "image_pixel_height image_pixel_width image_dpi_width image_dpi_height image_depth image_profile_name"},
    {"EXIF", Space::EXIF,
     "exif_date_time_original exif_date_time_digitized - exif_subsec_time exif_subsec_time_original "
     "exif_subsec_time_digitized - exif_focal_length exif_exposure_time exif_focal_length_in_35mm_film exif_f_number "
     "exif_shutter_speed exif_aperature exif_iso_speed exif_digital_zoom_ratio - exif_pixel_x_dimension "
     "exif_pixel_y_dimension - exif_user_comment - tiff_make tiff_model exif_camera_owner_type "
     "exif_body_serial_number - exif_lens_make exif_lens_model exif_lens_serial_number exif_lens_specification - "
     "exif_flash exif_metering_mode exif_light_source exif_exposure_mode exif_scene_capture_type exif_contrast "
     "exif_brightness exif_saturation exif_sharpness exif_gamma - exif_color_space exif_white_balance - "
     "exif_subject_distance_range exif_subject_distance exif_subject_location - exif_exposure_program "
     "exif_scene_type exif_device_setting_description exif_image_unique_id exif_maker_note exif_iso_speed_ratings "
     "exif_version"},
    {"GPS", Space::GPS,
     "gps_latitude_ref gps_latitude - gps_longitude_ref gps_longitude - gps_altitude_ref gps_altitude - "
     "gps_speed_ref gps_speed - gps_track_ref gps_track - gps_image_direction_ref gps_image_direction - "
     "gps_destination_latitude_ref gps_destination_latitude - gps_destination_longitude_ref "
     "gps_destination_longitude - gps_destination_bearing_ref gps_destination_bearing - gps_distance_ref "
     "gps_distance - gps_differential gps_positioning_error gps_date_stamp gps_version gps_dop gps_time_stamp "
     "gps_satellites gps_status gps_measure_mode gps_map_datum gps_processing_method gps_area_information"},
    {"IPTC (Common Usage)", Space::IPTCCommonUsage,
     "iptc_object_name iptc_headline iptc_subject_reference iptc_attribute_reference iptc_date_created - "
     "iptc_caption_abstract iptc_writer_editor iptc_keywords iptc_scene - iptc_city iptc_province_state "
     "iptc_country_primary_location_code iptc_sub_location - iptc_creator iptc_creator_contact_info "
     "iptc_creator_job_title - iptc_credit iptc_copyright_notice iptc_rights_usage_terms - iptc_source "
     "iptc_original_transmission_reference iptc_special_instructions"},
    {"IPTC (Contact Info)", Space::IPTCContactInfo,
     "- iptc_contact iptc_contact_info_address iptc_contact_info_city iptc_contact_info_country "
     "iptc_contact_info_emails iptc_contact_info_phones iptc_contact_info_postal_code "
     "iptc_contact_info_state_province iptc_contact_info_web_urls"},
    {"IPTC (IIM Legacy)", Space::IPTCIISLegacy,
     "iptc_object_type_reference iptc_edit_status iptc_editorial_update iptc_urgency iptc_category "
     "iptc_supplemental_category iptc_fixture_identifier iptc_content_location_code iptc_content_location_name "
     "iptc_release_date iptc_release_time iptc_expiration_date iptc_expiration_time iptc_action_advised "
     "iptc_reference_service iptc_reference_date iptc_reference_number iptc_time_created "
     "iptc_digital_creation_date iptc_digital_creation_time iptc_originating_program iptc_program_version "
     "iptc_object_cycle iptc_primary_location_name iptc_image_type iptc_image_orientation "
     "iptc_language_identifier"},
    {"Audio Visual (Common)", Space::AudioVisualCommon,
     "av_author av_artist av_creator av_publisher av_contributor - av_title av_subject av_album av_identifier - "
     "av_lyrics av_description av_type av_source av_format av_language av_relation av_location av_copyrights "
     "av_software - av_make av_model - av_creation_date av_modified_date"},
    {"ID3", Space::ID3,
     "id3_title_description id3_band id3_album_title id3_content_type id3_track_number id3_year - id3_lyricist "
     "id3_lead_performer id3_conductor id3_composer id3_musician_credits_list id3_involved_people_list - "
     "id3_sub_title id3_mood id3_date id3_language id3_music_cd_indentifier id3_file_type id3_time id3_length "
     "id3_initial_key - id3_original_lyricist id3_original_artist id3_original_album_title "
     "id3_original_release_year id3_original_release_date - id3_publisher id3_commercial id3_radio_station_name "
     "id3_radio_station_owner id3_international_standard_recording_code id3_payment - id3_part_of_a_set "
     "id3_set_subtitle - id3_encoded_with id3_encoded_by id3_encoding_time id3_recording_time id3_release_time "
     "id3_tagging_time id3_title_sort_order id3_album_sort_order id3_performer_sort_order id3_produced_notice "
     "id3_recording_dates id3_original_file_name - id3_copyright id3_copyright_information id3_terms_of_use "
     "id3_commercial_information id3_file_owner id3_ownership - id3_user_text id3_modified_by id3_comments "
     "id3_private - id3_bpm id3_size id3_media_type id3_unique_file_identifier id3_unsynchronized_lyric "
     "id3_encryption id3_equalization id3_equalization2 id3_event_timing_codes id3_group_identifier "
     "id3_group_description id3_play_counter id3_popularimeter id3_position_synchronization "
     "id3_relative_volume_adjustment id3_relative_volume_adjustment2 id3_reverb id3_signature "
     "id3_synchronized_lyric id3_synchronized_tempo_codes id3_playlist_delay - id3_link "
     "id3_official_audio_file_webpage id3_official_artist_webpage id3_official_publisher_webpage "
     "id3_official_source_webpage id3_internet_radio_station_homepage"},
};

QStringList entriesOf(const Category &category)
{
    // Skipping empty parts means a doubled or trailing space in the table adds no blank column.
    // Separators are kept: Basic gives 11 entries, nine identifiers and two separators.
    return QString::fromLatin1(category.entries).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList identifiersOf(const Category &category)
{
    QStringList identifiers = entriesOf(category);
    // Compares whole entries, so a hyphen inside an identifier would stay. Basic shrinks from 11
    // entries to 9.
    identifiers.removeAll(QLatin1String(TagManager::separator));
    return identifiers;
}

// The name must match a row exactly, case included. There is no failure value: falling out of the
// loop is undefined behaviour, so callers may pass nothing but names from the table.
const Category &categoryNamed(const char *name)
{
    for (const Category &category : categories)
        if (qstrcmp(category.name, name) == 0)
            return category;
    Q_UNREACHABLE();
}

// Eleven names and four separators, in the table's order. The separators take up positions here,
// while columnIDsByCategory has one list per category, so an index into one does not fit the
// other: Spotlight is 3 here and 2 there.
QStringList buildLocalizedTagCategories()
{
    const char *const names[] = {"Basic", "Size", "-", "Spotlight", "-", "Image", "EXIF", "GPS", "-",
                                 "IPTC (Common Usage)", "IPTC (Contact Info)", "IPTC (IIM Legacy)", "-",
                                 "Audio Visual (Common)", "ID3"};
    QStringList result;
    // Translation happens while the catalogue is being built, so the names stay in the language
    // active at that moment; a translator installed later does not change them. Where no
    // translation is found, the text itself is used.
    for (const char *name : names) {
        // The separator bypasses translation so that it can still be recognised by comparing it
        // with TagManager::separator.
        if (qstrcmp(name, TagManager::separator) == 0)
            result << QString::fromLatin1(name);
        else
            result << QCoreApplication::translate("App", name, "tag category name");
    }
    return result;
}

std::vector<QStringList> buildColumnIDsByCategory()
{
    // Filled in table order, so position i belongs to categories[i]. Reordering the table reorders
    // these lists, and the hand-written names in buildLocalizedTagCategories have to follow.
    std::vector<QStringList> result;
    for (const Category &category : categories)
        result.push_back(entriesOf(category));
    return result;
}

// Reverse lookup from an identifier to its tag space. It goes through identifiersOf because insert
// replaces an existing entry: with separators left in, "-" would become a key that maps to the
// last category containing one.
QHash<QString, Space> buildTagSpaces()
{
    QHash<QString, Space> result;
    for (const Category &category : categories)
        for (const QString &identifier : identifiersOf(category))
            result.insert(identifier, category.space);
    // No category lists this identifier, so the loop above cannot supply it.
    result.insert(QStringLiteral("image_has_alpha"), Space::BasicImage);
    return result;
}

QHash<QString, MetadataSource> buildSources()
{
    QHash<QString, MetadataSource> result;
    // A later insert replaces an earlier one, so if two groups share a key, the group added last
    // decides its source. The order of the steps below is therefore part of the result.
    auto add = [&](const QStringList &keys, MetadataSource source) {
        for (const QString &key : keys)
            result.insert(key, source);
    };

    // The node answers these from its own path.
    QStringList fileSystem = identifiersOf(categoryNamed("Basic")) + identifiersOf(categoryNamed("Size"));
    // name loses its file-system entry here but comes back below as a preview key, so
    // sourceFor("name") answers preview; the two absolute paths end up with no source. Of the 13
    // Basic and Size identifiers 10 remain, and "size" makes 11 file-system keys.
    for (const char *own : {"name", "absolute_path", "absolute_parent_path"})
        fileSystem.removeAll(QLatin1String(own));
    // Can be looked up as a key but is not a column: neither the categories nor buildColumnIDs
    // contain it.
    fileSystem << QStringLiteral("size");
    add(fileSystem, MetadataSource::fileSystem);

    // layernames has a source and stands in columnIDs, yet no category lists it, so it has to be
    // named by hand in both places.
    add(identifiersOf(categoryNamed("Spotlight")) + QStringList{QStringLiteral("layernames")}, MetadataSource::spotlight);

    QStringList imageIO;
    // The coordinator fetches by source and not by category, so these six categories share one
    // fetch per path.
    for (const char *name : {"Image", "EXIF", "GPS", "IPTC (Common Usage)", "IPTC (Contact Info)", "IPTC (IIM Legacy)"})
        imageIO += identifiersOf(categoryNamed(name));
    // Like layernames, a key with a source and a place in columnIDs but in no category.
    imageIO << QStringLiteral("iptc_star_rating");
    add(imageIO, MetadataSource::imageIO);

    add(identifiersOf(categoryNamed("Audio Visual (Common)")) + identifiersOf(categoryNamed("ID3")), MetadataSource::avKit);

    using namespace previewkeys;
    // What gets filed is the text of each constant, not its C++ name: creatorType becomes
    // "creator" and spotlightDownload becomes "spotlightDownloads". This step also gives "name"
    // the source that was withheld from it above.
    for (const char *key : {creationDate, creatorType, currentName, compositeContentCreationDate, showExtension, label,
                            lock, modificationDate, dateTimeOriginal, dateTimeDigitized, spotlightContentModification,
                            spotlightContentCreation, spotlightDownload, spotlightAdded, newExifDate, newCreationDate,
                            newModificationDate, newDateTimeDigitized, newDateTimeOriginal})
        result.insert(QString::fromLatin1(key), MetadataSource::preview);
    return result;
}

QStringList buildColumnIDs()
{
    // Nothing reads this order; groups: file, index, embedded image metadata, audio-visual.
    const QString separator = QString::fromLatin1(TagManager::separator);
    // Separators inside the categories are stripped, and four new ones are placed between the
    // larger groups. "-" therefore occurs more than once in the result, and code that wants
    // identifiers has to skip it.
    QStringList result;
    result += identifiersOf(categoryNamed("Basic")) + identifiersOf(categoryNamed("Size"));
    result << separator;
    result += identifiersOf(categoryNamed("Spotlight"));
    result << QStringLiteral("layernames") << separator;
    for (const char *name : {"Image", "EXIF", "GPS", "IPTC (Common Usage)", "IPTC (Contact Info)", "IPTC (IIM Legacy)"})
        result += identifiersOf(categoryNamed(name));
    result << QStringLiteral("iptc_star_rating") << separator;
    result += identifiersOf(categoryNamed("Audio Visual (Common)"));
    result << separator;
    result += identifiersOf(categoryNamed("ID3"));
    return result;
}

} // namespace

// Lists twelve values although there are eleven categories: IPTCExt (7) has no row in the table.
const std::vector<TagManager::DescriptiveTagSpace> &TagManager::allDescriptiveTagSpaces()
{
    static const std::vector<DescriptiveTagSpace> all = [] {
        std::vector<DescriptiveTagSpace> spaces;
        // The cast relies on the enumerators being numbered 0 to 11 without gaps. A new enumerator
        // needs this bound and the one in descriptiveTagSpaceFromRaw raised together.
        for (std::int64_t raw = 0; raw <= 11; ++raw)
            spaces.push_back(static_cast<DescriptiveTagSpace>(raw));
        return spaces;
    }();
    return all;
}

std::optional<TagManager::DescriptiveTagSpace> TagManager::descriptiveTagSpaceFromRaw(std::int64_t raw)
{
    // The enum has a fixed underlying type, so casting an out-of-range number is legal and would
    // quietly yield a value that no enumerator names. Hence the test before the cast: 7 gives
    // IPTCExt, while -1 and 12 give no value.
    if (raw < 0 || raw > 11)
        return std::nullopt;
    return static_cast<DescriptiveTagSpace>(raw);
}

// The instance is created with new and not deleted, so references to it stay valid even while
// other static objects are being destroyed at exit.
const TagManager &TagManager::shared()
{
    // Function-local static: concurrent first uses wait for the one build.
    static const TagManager *const instance = new TagManager;
    return *instance;
}

// Members are initialised in the order of their declaration, whatever order this list has. The
// builders read the constant table and no member, so the order does not matter now; a builder that
// read another member would make it matter.
TagManager::TagManager()
    : localizedTagCategories(buildLocalizedTagCategories()),
      columnIDsByCategory(buildColumnIDsByCategory()),
      columnIDsToDescriptiveTagSpaceMapping(buildTagSpaces()),
      metaDataKeysToSourceMapping(buildSources()),
      columnIDs(buildColumnIDs()),
      columnNameTranslations()
{
}

std::optional<MetadataSource> TagManager::sourceFor(const QString &key) const
{
    // The end iterator must be ruled out before it is dereferenced. An empty result does not mean
    // the key is unknown as a column: "absolute_path" is in the Basic list and still has no
    // source.
    const auto it = metaDataKeysToSourceMapping.constFind(key);
    if (it == metaDataKeysToSourceMapping.cend())
        return std::nullopt;
    return *it;
}

QString TagManager::translateColumnName(const QString &key) const
{
    // The second argument is the fallback, so a key without a translation, even an empty one,
    // comes back unchanged.
    return columnNameTranslations.value(key, key);
}

} // namespace varnelle
